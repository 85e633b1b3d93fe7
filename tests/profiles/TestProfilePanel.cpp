// The profile panel driven through its real widgets and the route table, as the main window
// delivers its notifications, with the program's message box answered; the files on disk are
// what is checked.
#include "DeviceProfileUI.h"
#include "MsgWnd.h"
#include "OnNextModal.h"
#include "ProfileRoutes.h"
#include "ProfileTestSupport.h"
#include "RouteTable.h"
#include "SkinResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>
#include <functional>

namespace vpc::panels {
namespace {

using profiles::test::CheckListedProfiles;
using profiles::test::ProfileFileIds;
using profiles::test::ReadList;
using profiles::test::TempUserRoot;

// Records what the panel asks of its device.
class RecordingDevice : public IProfileTarget {
public:
    // Each request is only recorded, so tests can assert which profile, page or reload the panel
    // asked for.
    void SwitchProfile(const QString& profileId) override { switched.push_back(profileId); }
    void ReloadResetProfile() override { ++resets; }
    void SetFunctionPage(int n) override { pages.push_back(n); }

    std::vector<QString> switched;
    int resets = 0;
    std::vector<int> pages;
};

// Delivers the window's notifications to the dispatcher, as the main window's Notify does.
class DispatchingWindow : public INotifyUI {
public:
    // Holds the dispatcher by reference; the fixture declares the dispatcher before the window, so
    // it outlives it.
    explicit DispatchingWindow(CEventDispatcher& dispatcher) : m_dispatcher(dispatcher) {}
    void Notify(TNotifyUI& msg) override { m_dispatcher.Dispatch(msg); }

private:
    CEventDispatcher& m_dispatcher;
};

class ProfilePanelTest : public ::testing::Test {
protected:
    // Loads the skin and English texts, so message boxes show the English sentences the tests
    // compare against.
    void SetUp() override {
        CSkinResources& skin = CSkinResources::Instance();
        ASSERT_TRUE(skin.SetResourcePath(QStringLiteral(VPC_TEST_SKIN_DIR "/")));
        ASSERT_TRUE(skin.LoadLanguage("English", "language/en.json"));
        // The dispatcher asks for this through its lambda on every notification, so a test can
        // clear it to act with no current device.
        current = {&page, kKeyboardType};
        // The four services are a message box on the page, import and export choosers that return
        // the fixture's file fields (empty means cancelled), and a counter for music resets.
        RegisterProfileRoutes(dispatcher.Routes(),
                              {[this](const QString& textId, int buttonMode) {
                                   return ShowMessageBox(&page, {}, textId, 96, true, buttonMode);
                               },
                               [this](QWidget*) { return importFile; },
                               [this](QWidget*) { return exportFile; }, [this] { ++musicResets; }});
        auto* layout = new QVBoxLayout(&page); // owned by the page
        panel = new CDeviceProfileUI(&page);   // owned by the page
        layout->addWidget(panel);
        // With the page as root and the window as notifier, widget notifications reach the
        // dispatcher and with it the profile routes.
        manager.SetRoot(&page);
        manager.AddNotifier(&window);
        page.resize(1000, 120);
        // The page is shown, so the visibility checks and mouse clicks act on real on-screen
        // widgets.
        page.show();
    }

    // Kind, folders and target are set before LoadProfileList, and every load ends on function tab
    // 1.
    void Load(int kind = kKeyboardType, const char* device = "keyboard") {
        panel->SetDeviceKind(kind);
        panel->SetFolders(QString::fromStdString(root.DeviceFolder(device).string()),
                          QString::fromStdString(root.DefaultProfile(device).string()));
        panel->SetTarget(&device_);
        panel->LoadProfileList();
        panel->SelectOpTab(1);
    }

    // Looks the control up by its control name among the panel's children; a missing name is
    // recorded as a failure and gives null.
    template <typename T = QWidget> T* Part(const char* name) {
        for (auto* widget : panel->findChildren<T*>()) {
            if (ControlName(widget) == QLatin1String(name))
                return widget;
        }
        ADD_FAILURE() << "no control " << name;
        return nullptr;
    }
    void Click(const char* name) {
        // Clicking needs the button visible, which is why tests open the profile menu before using
        // its buttons.
        auto* button = Part<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Answers the next message box with the button and keeps the message it showed.
    void AnswerNextMessage(const char* button) {
        // The handler runs on the next modal widget: it keeps the message text, then clicks the
        // named button; a failed assertion inside it ends only the handler.
        vpc::test::OnNextModal([this, button](QWidget* box) {
            const auto* text = box->findChild<QLabel*>("MessageText");
            auto* answer = box->findChild<QAbstractButton*>(button);
            ASSERT_TRUE(text != nullptr && answer != nullptr)
                << box->metaObject()->className() << " is not the message box with " << button;
            shownMessage = text->text();
            QTest::mouseClick(answer, Qt::LeftButton);
        });
    }
    QComboBox* Combo() { return Part<QComboBox>("device_profile_combo"); }
    std::filesystem::path Folder() { return root.DeviceFolder(); }
    std::string ListedId(int index) {
        // Reads the id from the list file on disk rather than from the panel.
        return ReadList(Folder())["profilelist"][index]["profileUUID"].asString();
    }

    TempUserRoot root;
    QWidget page;
    CPaintManagerUI manager;
    CDeviceProfileUI* panel = nullptr;
    RecordingDevice device_;
    CurrentDevice current;
    // A lambda returns current on each dispatch, so later changes to current take effect.
    CEventDispatcher dispatcher{[this] { return current; }};
    DispatchingWindow window{dispatcher};
    QString importFile;
    QString exportFile;
    int musicResets = 0;
    QString shownMessage;
};

TEST_F(ProfilePanelTest, EachDeviceKindShowsItsFunctionTabs) {
    struct Case {
        int kind;
        const char* device;
        std::vector<const char*> shown;
    };
    // The expected visible tabs per kind, in the order of kOpTabNames; a mouse pad shows only the
    // light tab.
    const Case cases[] = {
        {kKeyboardType, "keyboard", {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab"}},
        {kMouseType,
         "mouse",
         {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab", "cursor_Op_tab"}},
        {kMousePadType, "MousePad", {"deng_Op_tab"}},
        {kHeadsetType,
         "HD",
         {"deng_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}},
    };
    for (const Case& c : cases) {
        Load(c.kind, c.device);
        std::vector<const char*> shown;
        for (const char* tab : CDeviceProfileUI::kOpTabNames) {
            if (Part(tab)->isVisibleTo(&page))
                shown.push_back(tab);
        }
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.end()),
                  std::vector<std::string>(c.shown.begin(), c.shown.end()))
            << c.device;
        // Each kind starts on tab 1, since Load selects it.
        EXPECT_EQ(panel->SelectedOpTab(), 1);
    }
}

TEST_F(ProfilePanelTest, AddChooseCopyAndDeleteThroughTheWidgets) {
    Load();
    ASSERT_EQ(Combo()->count(), 1);
    EXPECT_EQ(Combo()->currentText(), "profile1");
    EXPECT_EQ(Part<QLineEdit>("device_profile_name_edit")->text(), "profile1");
    EXPECT_FALSE(panel->IsProfileMenuVisible());
    Click("profile_fun_spread_btn");
    ASSERT_TRUE(panel->IsProfileMenuVisible());

    Click("device_add_btn");
    ASSERT_EQ(Combo()->count(), 2);
    EXPECT_EQ(Combo()->itemText(1), "profile2");
    // Adding keeps profile1 chosen and doesn't switch the device.
    EXPECT_EQ(Combo()->currentIndex(), 0) << "the new profile is not chosen";
    EXPECT_EQ(CheckListedProfiles(Folder()).size(), 2u);
    EXPECT_TRUE(device_.switched.empty());

    // Choosing in the combo switches the device once, 400 ms after the last choice.
    Combo()->setFocus();
    // Moving down in the combo chooses profile2; the switch is pending until its timer fires.
    QTest::keyClick(Combo(), Qt::Key_Down);
    EXPECT_TRUE(panel->IsSwitchPending());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !device_.switched.empty(); }, 3000));
    EXPECT_EQ(device_.switched, std::vector<QString>{QString::fromStdString(ListedId(1))});
    // The switch both calls the device and stores the selection in the file.
    EXPECT_EQ(ReadList(Folder())["profileselect"], 1);
    EXPECT_EQ(Part<QLineEdit>("device_profile_name_edit")->text(), "profile2");

    Click("device_copy_btn");
    ASSERT_EQ(Combo()->count(), 3);
    // Copy acts on the chosen profile2, and the Device settings in its file are copied as they
    // are.
    EXPECT_EQ(Combo()->itemText(2), "profile2 copy");
    EXPECT_EQ(data::ReadJsonFile(Folder() / (ListedId(2) + ".Json"))["Device"],
              data::ReadJsonFile(Folder() / (ListedId(1) + ".Json"))["Device"]);

    // Deleting "profile2" removes its file after the list and switches the device to
    // "profile1" at once.
    const std::string deleted = ListedId(1);
    device_.switched.clear();
    Click("device_sub_btn");
    EXPECT_EQ(Combo()->count(), 2);
    EXPECT_EQ(Combo()->currentText(), "profile1");
    EXPECT_FALSE(ProfileFileIds(Folder()).contains(deleted));
    EXPECT_EQ(ReadList(Folder())["profileselect"], 0);
    EXPECT_EQ(device_.switched, std::vector<QString>{QString::fromStdString(ListedId(0))});
    EXPECT_FALSE(panel->IsSwitchPending());
    CheckListedProfiles(Folder());

    // The first click deletes one of the two profiles left; the second is refused because only one
    // remains.
    Click("device_sub_btn");
    Click("device_sub_btn");
    EXPECT_EQ(Combo()->count(), 1) << "the last profile stays";
    EXPECT_EQ(ProfileFileIds(Folder()).size(), 1u);
}

TEST_F(ProfilePanelTest, RenameShowsTheMessagesOfTakenAndBlankNames) {
    Load();
    Click("profile_fun_spread_btn");
    Click("device_add_btn");
    auto* edit = Part<QLineEdit>("device_profile_name_edit");
    struct Case {
        const char* typed;
        const char* message; // empty: no message box
        const char* listedAfter;
    };
    // Cases run in order on profile1 while profile2 exists. PROFILE2 clashes with profile2
    // regardless of case; spaces count as blank. An empty field shows no message and changes
    // nothing. "GAME" renames "Game" by case alone.
    const Case cases[] = {
        {"PROFILE2", "A profile with this name already exists. Choose another name.", "profile1"},
        {"   ", "The profile name cannot be empty.", "profile1"},
        {"", "", "profile1"},
        {"Game", "", "Game"},
        {"GAME", "", "GAME"},
    };
    for (const Case& c : cases) {
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        shownMessage.clear();
        // A handler is set only when a box is expected, so shownMessage stays empty when none
        // appears.
        if (*c.message)
            AnswerNextMessage("confirm_btn");
        Click("device_profile_edit_save_btn");
        EXPECT_EQ(shownMessage, c.message) << c.typed;
        EXPECT_EQ(ReadList(Folder())["profilelist"][0]["profilename"], c.listedAfter) << c.typed;
        EXPECT_EQ(Combo()->itemText(0), c.listedAfter);
    }
    EXPECT_EQ(data::ReadJsonFile(Folder() / (ListedId(0) + ".Json"))["profilename"], "GAME");
}

TEST_F(ProfilePanelTest, ResetAsksFirstAndThenReloadsTheDevice) {
    Load();
    const std::filesystem::path file = Folder() / (ListedId(0) + ".Json");
    Json::Value changed = data::ReadJsonFile(file);
    changed["Device"][0]["LightInfo"]["Red"] = 3;
    ASSERT_TRUE(data::WriteJsonFile(file, changed));
    Click("profile_fun_spread_btn");

    // Cancelling leaves the file as changed, with no device reload and no music reset.
    AnswerNextMessage("cancel_btn");
    Click("device_reset_btn");
    EXPECT_EQ(shownMessage.toStdString(),
              "Restore the default settings? The changes made in this profile will be lost.");
    EXPECT_EQ(data::ReadJsonFile(file), changed);
    EXPECT_EQ(device_.resets, 0);
    EXPECT_EQ(musicResets, 0);

    AnswerNextMessage("confirm_btn");
    // Confirming writes the default profile back under the same name and id, reloads the device
    // once and resets the music settings once.
    Click("device_reset_btn");
    Json::Value expected = data::ReadJsonFile(root.DefaultProfile());
    expected["profilename"] = "profile1";
    expected["profileUUID"] = ListedId(0);
    EXPECT_EQ(data::ReadJsonFile(file), expected);
    EXPECT_EQ(device_.resets, 1);
    EXPECT_EQ(musicResets, 1) << "the music settings are reset with the profile";
}

TEST_F(ProfilePanelTest, ImportAndExportThroughTheButtons) {
    Load();
    Click("profile_fun_spread_btn");
    // The export chooser returns this path, and import then reads the same file twice, as Work and
    // Work(1).
    exportFile = QString::fromStdString((root.Root() / "Work.json").string());
    Click("device_export_btn");
    importFile = exportFile;
    Click("device_import_btn");
    Click("device_import_btn");
    ASSERT_EQ(Combo()->count(), 3);
    EXPECT_EQ(Combo()->itemText(1), "Work");
    EXPECT_EQ(Combo()->itemText(2), "Work(1)");

    importFile = QString::fromStdString((root.Root() / "bad.json").string());
    // Device [1] is not an array of objects, so this import is rejected and adds nothing.
    std::ofstream(importFile.toStdString())
        << R"({"profilename":"x","profileUUID":"y","Device":[1]})";
    Click("device_import_btn");
    importFile.clear(); // a cancelled dialog
    Click("device_import_btn");
    EXPECT_EQ(Combo()->count(), 3);
    EXPECT_EQ(CheckListedProfiles(Folder()).size(), 3u);
}

TEST_F(ProfilePanelTest, FunctionTabsShowTheirPageAndNothingActsWithoutACurrentDevice) {
    Load();
    Click("macro_Op_tab");
    // The macro tab asks for page 3 and becomes the selected tab.
    EXPECT_EQ(device_.pages, std::vector<int>{3});
    EXPECT_EQ(panel->SelectedOpTab(), 3);
    Click("macro_Op_tab"); // clicking the shown tab keeps it shown
    EXPECT_EQ(panel->SelectedOpTab(), 3);
    EXPECT_EQ(device_.pages, std::vector<int>{3});

    // With no current device the dispatcher has nothing to act on: the menu doesn't open, and add
    // and tab clicks change nothing.
    current = {};
    Click("profile_fun_spread_btn");
    EXPECT_FALSE(panel->IsProfileMenuVisible());
    // The menu is opened directly so the add button is visible for the click.
    panel->ShowProfileMenu(true);
    Click("device_add_btn");
    Click("deng_Op_tab");
    EXPECT_EQ(Combo()->count(), 1);
    EXPECT_EQ(ProfileFileIds(Folder()).size(), 1u);
    EXPECT_EQ(device_.pages, std::vector<int>{3});
}

TEST_F(ProfilePanelTest, ADamagedListFileStillShowsEveryProfile) {
    Load();
    Click("profile_fun_spread_btn");
    Click("device_add_btn");
    Click("device_copy_btn");
    const std::set<std::string> ids = ProfileFileIds(Folder());
    // Truncated JSON, written behind the panel's back.
    std::ofstream(Folder() / data::kProfileListFileName, std::ios::trunc)
        << "{\"profilelist\": [nul";

    // The next command reads the list again, finds it damaged and rebuilds it from the files.
    Click("device_add_btn");
    EXPECT_EQ(Combo()->count(), 4);
    std::set<std::string> listed = CheckListedProfiles(Folder());
    for (const std::string& id : ids)
        EXPECT_TRUE(listed.contains(id)) << id;
    std::vector<QString> names;
    for (int i = 0; i < Combo()->count(); ++i)
        names.push_back(Combo()->itemText(i));
    // The rebuilt list keeps the earlier order, with the new profile3 added at the end.
    EXPECT_EQ(names, (std::vector<QString>{"profile1", "profile2", "profile1 copy", "profile3"}));
}

TEST_F(ProfilePanelTest, TheSystemSaveDialogGivesExportsTheJsonSuffix) {
    // Empty services leave export to the program's own dialog, so the real save dialog is used
    // here.
    CEventDispatcher plain([this] { return current; });
    RegisterProfileRoutes(plain.Routes(), {});
    // Only the plain window may get notifications, so the fixture's routes don't act as well.
    manager.RemoveNotifier(&window);
    DispatchingWindow plainWindow(plain);
    manager.AddNotifier(&plainWindow);
    Load();
    Click("profile_fun_spread_btn");

    const QString typed = QString::fromStdString((root.Root() / "Exported").string());
    vpc::test::OnNextModal([typed](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // selectFile leaves the name field alone while it has the focus
        if (QWidget* focused = dialog->focusWidget())
            focused->clearFocus();
        // Accepting a name typed without a suffix must produce a file ending in ".json".
        dialog->selectFile(typed);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Click("device_export_btn");
    manager.RemoveNotifier(&plainWindow);
    EXPECT_EQ(data::ReadJsonFile(root.Root() / "Exported.json"),
              data::ReadJsonFile(Folder() / (ListedId(0) + ".Json")));
}

// A device object sees the panel only as a widget: it sets properties and listens to signals.
TEST_F(ProfilePanelTest, ADeviceSetsPropertiesAndHearsSwitchesBySignal) {
    QSignalSpy switches(panel, SIGNAL(profileSwitchRequested(QString)));
    QSignalSpy pages(panel, SIGNAL(functionPageRequested(int)));
    QWidget* widget = panel;
    // Properties go through QObject, as a device object would set them.
    widget->setProperty("deviceKind", kMousePadType);
    widget->setProperty("deviceFolder",
                        QString::fromStdString(root.DeviceFolder("MousePad").string()));
    // Kind and folder alone load nothing; setting the default profile path triggers the load.
    EXPECT_EQ(Combo()->count(), 0) << "nothing loads before the default profile is known";
    widget->setProperty("defaultProfilePath",
                        QString::fromStdString(root.DefaultProfile("MousePad").string()));
    ASSERT_EQ(Combo()->count(), 1);
    EXPECT_EQ(panel->SelectedOpTab(), 1);
    EXPECT_FALSE(Part("key_Op_tab")->isVisibleTo(&page));
    const QString id = widget->property("currentProfileId").toString();
    EXPECT_TRUE(
        std::filesystem::exists(root.DeviceFolder("MousePad") / (id.toStdString() + ".Json")));

    // The current device is a mouse pad, so the menu commands act.
    current = {&page, kMousePadType};
    Click("profile_fun_spread_btn");
    Click("device_add_btn");
    Click("device_sub_btn");
    // Add doesn't choose the new profile, so the delete removes the current one and emits exactly
    // one switch to the profile that becomes current.
    ASSERT_EQ(switches.count(), 1);
    EXPECT_NE(switches.at(0).at(0).toString(), id) << "the deleted profile was current";
    EXPECT_EQ(switches.at(0).at(0).toString(), widget->property("currentProfileId").toString());
    Click("deng_Op_tab");
    // Clicking the already selected light tab emits no page request.
    EXPECT_EQ(pages.count(), 0) << "the shown tab stays shown";
}

} // namespace
} // namespace vpc::panels
