// The macro panel built from its layout: macros added, recorded into, saved to their file and
// opened again; the delay column and the mouse insertion edits.
#include "MacroControlUI.h"
#include "MacroRoutes.h"

#include "CorvaneKeyboardDevice.h"

#include "JsonFile.h"
#include "MacroStore.h"
#include "SkinResources.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace vpc::test {
namespace {

using namespace panels::macro;

class MacroPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(
            CSkinResources::Instance().SetResourcePath(QString::fromUtf8(VPC_TEST_SKIN_DIR)));
        CSkinResources::Instance().LoadLanguage("en", "language/en.json");
        panel = std::make_unique<panels::CMacroControlUI>();
        panel->SetClock([this] { return now; });
        panel->setProperty("macroFolder", folder.path());
    }
    KeyHookEvent Key(std::uint32_t message, std::uint32_t scan) {
        KeyHookEvent e;
        e.message = message;
        e.scanCode = scan;
        return e;
    }
    QTemporaryDir folder;
    std::uint64_t now = 5000;
    std::unique_ptr<panels::CMacroControlUI> panel;
};

TEST_F(MacroPanelTest, ARecordedMacroIsSavedToItsFileAndOpensAgain) {
    ASSERT_EQ(panel->AddMacro(), "macro_1");
    EXPECT_EQ(panel->MacroNames(), QStringList{"macro_1"});
    EXPECT_TRUE(panel->Part("macro_action_layout").IsEnabled());
    panel->BeginRecording(TimeMode::Recorded);
    EXPECT_FALSE(panel->Part("macro_btn_starredio").IsVisible());
    EXPECT_TRUE(panel->Part("macro_btn_stopredio").widget()->isVisibleTo(panel.get()));
    panel->RecordKey(RecordPosition::Append, Key(0x100, 0x1E));
    now += 240;
    panel->RecordKey(RecordPosition::Append, Key(0x101, 0x1E));
    panel->EndRecording();
    EXPECT_TRUE(panel->SaveSelectedMacro());

    const std::vector<Json::Value> events =
        data::CMacroStore(folder.path().toStdString()).Events(0).events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["Action"].asString(), "down");
    EXPECT_EQ(events[0]["Delay"].asString(), "240");
    EXPECT_EQ(events[1]["Action"].asString(), "up");

    panel->DeleteAllActions();
    panel->OpenSelectedMacro();
    auto* view = panel->findChild<QTableView*>("macro_action_list");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "A");
    EXPECT_EQ(view->model()->index(0, 2).data().toString(), "240");
    // the delay column takes digits up to 65535
    EXPECT_TRUE(view->model()->setData(view->model()->index(1, 2), "99999", Qt::EditRole));
    EXPECT_EQ(view->model()->index(1, 2).data().toString(), "65535");
}

TEST_F(MacroPanelTest, MovesAreInsertedWithTheDistanceOfTheirEdit) {
    panel->AddMacro();
    auto* left = panel->findChild<QLineEdit*>("mouse_x_left_edit");
    ASSERT_NE(left, nullptr);
    left->setText("300");
    EXPECT_TRUE(panel->InsertMouseAction(mouse_message::kMove, 0));
    ASSERT_EQ(panel->Recorder().RowCount(), 1);
    EXPECT_EQ(panel->Recorder().Rows()[0].action["Button"].asInt(), 44);
    EXPECT_EQ(panel->Recorder().Rows()[0].action["Type"].asInt(), 4);
    auto* view = panel->findChild<QTableView*>("macro_action_list");
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), "44");
}

TEST_F(MacroPanelTest, RemovingTheLastMacroLocksItsButtons) {
    panel->AddMacro();
    panel->AddMacro();
    EXPECT_EQ(panel->MacroNames(), (QStringList{"macro_1", "macro_2"}));
    panel->SelectMacro(0);
    EXPECT_TRUE(panel->RemoveSelectedMacro());
    EXPECT_EQ(panel->MacroNames(), QStringList{"macro_2"});
    panel->SelectMacro(0);
    EXPECT_TRUE(panel->RemoveSelectedMacro());
    EXPECT_FALSE(panel->Part("macro_btn_name_sub").IsEnabled());
    EXPECT_FALSE(panel->RemoveSelectedMacro());
}

} // namespace
} // namespace vpc::test

namespace vpc::test {
namespace {

TEST_F(MacroPanelTest, TheRowMenuInsertsClicksAndHandsRecordingsToTheRequester) {
    panel->AddMacro();
    int hookMode = 0;
    TimeMode mode = TimeMode::Recorded;
    panels::CMacroControlUI::SetRecordingRequester(
        [&](panels::CMacroControlUI&, int requestedMode, TimeMode requestedTime) {
            hookMode = requestedMode;
            mode = requestedTime;
        });
    panel->RunMenuItem("back_click");
    ASSERT_EQ(panel->Recorder().RowCount(), 2);
    EXPECT_EQ(panel->Recorder().Rows()[0].action["Button"].asInt(), 8);
    EXPECT_EQ(panel->Recorder().Rows()[0].action["Action"].asString(), "down");
    EXPECT_EQ(panel->Recorder().Rows()[1].action["Action"].asString(), "up");
    EXPECT_EQ(data::CMacroStore(folder.path().toStdString()).Events(0).events.size(), 2u)
        << "saved";
    panel->RunMenuItem("redio_later_ignore_time");
    EXPECT_EQ(hookMode, 16);
    EXPECT_EQ(mode, TimeMode::Ignored);
    panel->RunMenuItem("macro_action_edit");
    EXPECT_EQ(hookMode, 32);
    panels::CMacroControlUI::SetRecordingRequester({});
}

// A double click on a row of the action list opens the row menu as a right click does; on the
// delay it edits the delay instead, and the panel may go while it does.
TEST_F(MacroPanelTest, ADoubleClickedRowOpensTheRowMenuAndTheDelayIsEdited) {
    panel->AddMacro();
    panel->RunMenuItem("back_click"); // two rows
    panel->resize(900, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    auto* view = panel->findChild<QTableView*>("macro_action_list");
    ASSERT_NE(view, nullptr);
    // the menu runs its own loop: what it offers is read, then it is closed, from a timer
    QStringList offered;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    offered << action->objectName();
            menu->close();
        }
    });
    closer.start(10);
    const auto doubleClick = [view](int row, int column) {
        const QPoint at = view->visualRect(view->model()->index(row, column)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(1, 0);
    EXPECT_TRUE(offered.contains("back_click")) << qPrintable(offered.join(','));
    EXPECT_TRUE(offered.contains("macro_action_edit")) << qPrintable(offered.join(','));
    offered.clear();
    doubleClick(0, 2);
    QTest::qWait(50); // a menu would have been seen by now
    EXPECT_TRUE(offered.isEmpty()) << qPrintable(offered.join(','));
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the delay editor";
    closer.stop();
    panel.reset(); // closed while the delay is being edited: nothing is written into the gone panel
}

} // namespace
} // namespace vpc::test

namespace vpc::test {
namespace {

TEST_F(MacroPanelTest, DeletingAMacroTheKeysUseAsksTwiceAndDecliningChangesNothing) {
    // a keyboard whose page holds the panel, with key 5 playing macro 1 (the second one)
    devices::CCorvaneKeyboardDevice keyboard;
    panel->setParent(&keyboard);
    panel->AddMacro();
    panel->AddMacro();
    std::vector<data::KeyEntry> keys = keyboard.GetKeyList();
    keys[5].current.assignment = {data::assignment_type::kMacro, 1, 0};
    keyboard.SetKeyList(keys);

    QStringList asked;
    bool confirmSecond = false;
    panels::MacroRouteServices services;
    services.confirm = [&](const QString& id) {
        asked << id;
        return id == "message_text_4" || confirmSecond;
    };
    panels::CRouteTable routes;
    panels::RegisterMacroRoutes(routes, services);
    const auto deleteSelected = [&] {
        TNotifyUI msg;
        msg.sType = QString::fromLatin1(DuiEvent::Click);
        msg.pSender = panel->Part("macro_btn_name_sub").widget();
        return routes.Run(msg, {&keyboard, 1});
    };

    panel->SelectMacro(1);
    EXPECT_EQ(deleteSelected(), 1);
    EXPECT_EQ(asked, (QStringList{"message_text_4", "message_text_2"}));
    EXPECT_EQ(panel->MacroNames(), (QStringList{"macro_1", "macro_2"})) << "declined: kept";
    EXPECT_EQ(keyboard.GetKeyList()[5].current.assignment.code1, 1);

    // a macro no key uses goes after the first question
    asked.clear();
    panel->SelectMacro(0);
    deleteSelected();
    EXPECT_EQ(asked, QStringList{"message_text_4"});
    EXPECT_EQ(panel->MacroNames(), QStringList{"macro_2"});
    panel->setParent(nullptr);
}

} // namespace
} // namespace vpc::test

namespace vpc::test {
namespace {

Json::Value KeyAction(const char* kind, int usage, const char* delay) {
    Json::Value action;
    action["Action"] = kind;
    action["Button"] = usage;
    action["Type"] = 10;
    action["Delay"] = delay;
    return action;
}

std::vector<std::string> StoredDelays(const QTemporaryDir& folder, int macro) {
    std::vector<std::string> delays;
    for (const Json::Value& e : data::CMacroStore(folder.path().toStdString()).Events(macro).events)
        delays.push_back(e["Delay"].asString());
    return delays;
}

// A delay typed into a row is kept as soon as the edit is left, also when the user goes on
// to another macro; a row moved afterwards keeps the delay saved for it.
TEST_F(MacroPanelTest, ATypedDelayIsSavedWhenTheEditIsLeftAndMovesWithItsRow) {
    panel->AddMacro();
    panel->AddMacro();
    data::CMacroStore store(folder.path().toStdString());
    ASSERT_TRUE(store.SaveEvents(0, {KeyAction("down", 0x04, "11"), KeyAction("up", 0x04, "22"),
                                     KeyAction("down", 0x05, "33")}));
    panel->SelectMacro(0);
    panel->OpenSelectedMacro();
    panel->resize(900, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    auto* view = panel->findChild<QTableView*>("macro_action_list");
    ASSERT_NE(view, nullptr);
    const QModelIndex delay = view->model()->index(1, 2);
    view->setCurrentIndex(delay);
    view->edit(delay);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the delay editor";
    editor->selectAll();
    QTest::keyClicks(editor, "345");
    // the user clicks the macro list: the edit loses the focus
    auto* names = panel->findChild<QListWidget*>("macro_name_list");
    ASSERT_NE(names, nullptr);
    names->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(StoredDelays(folder, 0), (std::vector<std::string>{"11", "345", "33"}));

    // the row with the new delay moves up, then to the bottom: its delay goes with it
    panel->SelectAction(1);
    ASSERT_TRUE(panel->MoveActionUp());
    ASSERT_TRUE(panel->SaveSelectedMacro());
    EXPECT_EQ(StoredDelays(folder, 0), (std::vector<std::string>{"345", "11", "33"}));
    panel->SelectAction(0);
    ASSERT_TRUE(panel->MoveActionToBottom());
    ASSERT_TRUE(panel->SaveSelectedMacro());
    EXPECT_EQ(StoredDelays(folder, 0), (std::vector<std::string>{"11", "33", "345"}));

    // another macro and back: the delay is there
    panel->SelectMacro(1);
    panel->OpenSelectedMacro();
    panel->SelectMacro(0);
    panel->OpenSelectedMacro();
    EXPECT_EQ(view->model()->index(2, 2).data().toString(), "345");
}

// What the panel cannot do it says, and keeps what is on screen: a macro of more than 4000
// rows, and the actions of a macro file that could not be read.
TEST_F(MacroPanelTest, TooManyRowsAndUnreadableActionsAreSaidAndNothingIsLost) {
    QStringList told;
    panels::CMacroControlUI::SetMessageShower([&told](const QString& text) { told << text; });
    panel->AddMacro();
    data::CMacroStore store(folder.path().toStdString());
    ASSERT_TRUE(store.SaveEvents(0, {KeyAction("down", 0x06, "7")}));
    panel->OpenSelectedMacro();
    // 4000 rows are saved; the 4001st (inserted by hand, where recording stops at 4000) is not
    for (int i = 1; i < 4000; ++i)
        ASSERT_TRUE(panel->InsertMouseAction(mouse_message::kLeftDown, 0));
    EXPECT_TRUE(panel->SaveSelectedMacro());
    EXPECT_TRUE(told.isEmpty());
    ASSERT_TRUE(panel->InsertMouseAction(mouse_message::kLeftUp, 0));
    EXPECT_FALSE(panel->SaveSelectedMacro());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("4001")) << qPrintable(told[0]);
    EXPECT_EQ(panel->Recorder().RowCount(), 4001) << "the rows stay on screen";
    EXPECT_EQ(store.Events(0).events.size(), 4000u) << "the file keeps the last good save";

    // a file with a malformed second and fourth action: the others open, the user is told
    told.clear();
    Json::Value file = data::ReadJsonFile(store.MacroFile(0));
    file["Events"] = Json::Value(Json::arrayValue);
    file["Events"].append(KeyAction("down", 0x07, "1"));
    Json::Value noButton = KeyAction("up", 0x07, "2");
    noButton.removeMember("Button");
    file["Events"].append(noButton);
    file["Events"].append(KeyAction("down", 0x08, "3"));
    file["Events"].append("not an action");
    file["Events"].append(KeyAction("up", 0x08, "4"));
    ASSERT_TRUE(data::WriteJsonFile(store.MacroFile(0), file));
    panel->OpenSelectedMacro();
    ASSERT_EQ(panel->Recorder().RowCount(), 3);
    EXPECT_EQ(panel->Recorder().Rows()[1].action["Button"].asInt(), 0x08);
    EXPECT_EQ(panel->Recorder().Rows()[2].delayText, "4");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("2, 4")) << qPrintable(told[0]);
    panels::CMacroControlUI::SetMessageShower({});
}

// An imported macro is selected and opened; a deleted one hands its place to the next, and
// with none left the editing areas lock.
TEST_F(MacroPanelTest, ImportOpensTheNewMacroAndDeletionOpensTheNext) {
    panel->AddMacro();
    panel->AddMacro();
    data::CMacroStore store(folder.path().toStdString());
    ASSERT_TRUE(store.SaveEvents(1, {KeyAction("down", 0x09, "21"), KeyAction("up", 0x09, "0")}));
    Json::Value exported;
    exported["Events"].append(KeyAction("down", 0x0A, "31"));
    exported["Events"].append(KeyAction("up", 0x0A, "32"));
    exported["Events"].append(KeyAction("down", 0x0B, "33"));
    const std::filesystem::path source = folder.path().toStdString() + "/in.mac";
    ASSERT_TRUE(data::WriteJsonFile(source, exported));
    panel->SelectMacro(0);
    EXPECT_EQ(panel->ImportMacro(source), "macro_3");
    EXPECT_EQ(panel->GetSelectedMacro(), 2);
    EXPECT_EQ(panel->Recorder().RowCount(), 3) << "opened";
    EXPECT_TRUE(panel->Part("macro_action_layout").IsEnabled());

    panel->SelectMacro(0);
    panel->OpenSelectedMacro();
    ASSERT_TRUE(panel->RemoveSelectedMacro());
    EXPECT_EQ(panel->MacroNames(), (QStringList{"macro_2", "macro_3"}));
    EXPECT_EQ(panel->GetSelectedMacro(), 0) << "the next macro took the place";
    ASSERT_EQ(panel->Recorder().RowCount(), 2) << "and is open";
    EXPECT_EQ(panel->Recorder().Rows()[0].delayText, "21");
    panel->SelectMacro(1);
    ASSERT_TRUE(panel->RemoveSelectedMacro());
    EXPECT_EQ(panel->GetSelectedMacro(), 0) << "the last one removed: the one before it";
    ASSERT_TRUE(panel->RemoveSelectedMacro());
    EXPECT_EQ(panel->GetSelectedMacro(), -1);
    EXPECT_EQ(panel->Recorder().RowCount(), 0);
    for (const char* name : {"macro_action_layout", "mouse_move_layout", "macro_btn_export",
                             "macro_btn_name_sub", "macro_btn_name_edit"})
        EXPECT_FALSE(panel->Part(name).IsEnabled()) << name;
}

} // namespace
} // namespace vpc::test
