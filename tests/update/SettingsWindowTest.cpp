// The settings window driven through its real widgets from the main window: opening it,
// switching the language both ways, the update list against a local update server, the
// confirmed download verified or refused, and closing at any time.
#include "LocalServer.h"
#include "MainWnd.h"
#include "OnNextModal.h"
#include "SetWnd.h"
#include "SkinResources.h"
#include "UpdateCheck.h"
#include "UpdateInfoListItemUI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace vpc::update::test {
namespace {

// With VPC_TEST_SCREENSHOTS set to a folder, pictures of the windows are saved there for a
// person to look at.
void SaveShot(QWidget* window, const char* name) {
    // Does nothing unless the variable is set, so ordinary runs save no pictures.
    const QByteArray folder = qgetenv("VPC_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents(); // layouts catch up with the latest texts
    window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Each test gets its own temporary folder with user data and cache roots. Environment variables
// held in m_env for the fixture's lifetime point to them, and the English skin texts are loaded.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        fs::create_directories(root());
        fs::create_directories(cache());
        m_env.push_back(std::make_unique<ScopedEnv>("VPC_USER_DATA_ROOT", root().string()));
        m_env.push_back(std::make_unique<ScopedEnv>("VPC_CACHE_DIR", cache().string()));
        // These proxy variables are given no value, so requests to the local server do not go
        // through a proxy set in the surroundings.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            m_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        CSkinResources& skin = CSkinResources::Instance();
        ASSERT_TRUE(skin.SetResourcePath(QStringLiteral(VPC_SKIN_SOURCE_DIR)));
        ASSERT_TRUE(skin.LoadLanguage("English", "language/en.json"));
    }
    // root and cache are subfolders of the test's own temporary folder, made in SetUp.
    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }
    fs::path root() const { return folder() / "root"; }
    fs::path cache() const { return folder() / "cache"; }

    // Points the update check at `apiBase` through a configuration file of the test's own.
    void UseServer(const std::string& apiBase, const std::string& caFile = {}) {
        // The config names the server, an optional CA file, brand "TB" and four targets with flags
        // 21 to 24. The fourth, APX with flag 24, matches the pieces of the route key
        // TB_0_ALL_APX_24 used below.
        Json::Value doc;
        doc["api_base"] = apiBase;
        if (!caFile.empty())
            doc["ca_file"] = caFile;
        doc["brand"] = "TB";
        const char* codes[] = {"MSX", "KBX", "RXX", "APX"};
        for (int i = 0; i < 4; ++i) {
            doc["targets"][i]["flag"] = 21 + i;
            doc["targets"][i]["kind_code"] = codes[i];
        }
        const fs::path file = folder() / "server.config";
        WriteAll(file, Json::writeString(Json::StreamWriterBuilder(), doc));
        // The variable is set last, once the file exists, and is held until the fixture ends.
        m_env.push_back(std::make_unique<ScopedEnv>(kUpdateServerConfigEnv, file.string()));
    }

    // Sends a real left click, so the button's own signal handling runs as it does for a user.
    static void Click(QWidget* window, const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QString LabelText(QWidget* window, const char* name) {
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a readable text instead of a null dereference, so the comparison
        // fails and shows the label's name.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(SettingsWindowTest, SetButtonOpensItAndAnUnreachableServerIsSaid) {
    // A port the test expects to refuse connections, so the check ends as unreachable.
    UseServer("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api/");
    CMainWnd mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr, "main", 0, 0, 800, 572));
    mainWindow.show();
    // Its working size and place now, not from its delayed fit while the settings are open.
    mainWindow.FitDpiToMonitor();

    bool opened = false;
    bool finished = false;
    int state = -1;
    QString status;
    QString oldRev;
    QString rowName;
    QString rowStatus;
    bool updateButtonShown = true;
    QSize size;
    QPoint position;
    QRect mainFrame;
    // The settings window is modal, so the click on setbtn does not return until it closes. The
    // answer therefore runs inside its loop, records what it sees and closes it, and the opened
    // flag keeps repeated calls from acting twice.
    vpc::test::OnNextModal([&](QWidget* window) {
        auto* settings = qobject_cast<CSetWnd*>(window);
        if (!settings || opened)
            return;
        opened = true;
        // Waits up to 30 s for the check to settle before any state is read.
        finished = QTest::qWaitFor([&] { return settings->IsCheckFinished(); }, 30000);
        state = settings->CheckState();
        status = LabelText(settings, "Update_Status_text");
        size = settings->size();
        position = settings->pos();
        mainFrame = mainWindow.geometry();
        if (CUpdateInfoListItemUI* row = settings->RowControl(0)) {
            oldRev = row->OldVersionText();
            rowName = row->CheckBox() ? row->CheckBox()->text() : QString();
            rowStatus = row->StatusTextId();
        }
        // The update button is expected to stay hidden when no update was found.
        updateButtonShown = !settings->findChild<QWidget*>("update_fw_and_ap")->isHidden();
        // Closing ends the modal loop, which lets the click on setbtn return.
        Click(settings, "closebtn");
    });
    Click(&mainWindow, "setbtn");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(finished);
    EXPECT_EQ(state, kStateServerUnreachable);
    EXPECT_EQ(status, "The update server cannot be reached.");
    // Without devices only the program itself is checked.
    EXPECT_EQ(rowName, "AP");
    EXPECT_EQ(oldRev, "1.0.1.1");
    // unanswered, the row does not claim to be up to date
    EXPECT_EQ(rowStatus, "UpdateNotCheckedText");
    EXPECT_FALSE(updateButtonShown);
    EXPECT_EQ(size, QSize(630, 500));
    // "setbtn" hangs it below the title bar, 30 pixels in from the main window's right edge.
    EXPECT_EQ(position, QPoint(mainFrame.right() + 1 - 30 - 630, mainFrame.top() + 60));
    EXPECT_FALSE(mainWindow.IsSettingsWindowOpen());
    // The first opening made the date file with today's date.
    EXPECT_EQ(ReadLastCheckDate(root()), TodayDateText());
}

TEST_F(SettingsWindowTest, LanguageSwitchRetextsTheMainWindowBothWays) {
    UseServer("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api/");
    CMainWnd mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr, "main", 0, 0, 800, 572));
    mainWindow.show();
    // Its working size and place now, not from its delayed fit while the settings are open.
    mainWindow.FitDpiToMonitor();
    // Index 0 is English, the language SetUp loaded.
    ASSERT_EQ(mainWindow.LanguageIndex(), 0);
    // Kept to compare with after switching to Chinese and back again.
    const QString englishTitle = LabelText(&mainWindow, "no_device_title");

    bool opened = false;
    QString chineseTitle;
    QString chineseSettingsTitle;
    QString chineseStatus;
    QString englishAgain;
    QStringList items;
    QPoint centre;
    QPoint mainCentre;
    vpc::test::OnNextModal([&](QWidget* window) {
        auto* settings = qobject_cast<CSetWnd*>(window);
        if (!settings || opened)
            return;
        opened = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings->IsCheckFinished(); }, 30000));
        auto* combo = settings->findChild<QComboBox*>("Language_combox_info");
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        centre = settings->geometry().center();
        mainCentre = mainWindow.geometry().center();
        SaveShot(settings, "settings-english");
        // Setting the index retexts both windows; the labels are read straight after the change.
        combo->setCurrentIndex(1);
        SaveShot(settings, "settings-chinese");
        SaveShot(&mainWindow, "main-chinese");
        chineseTitle = LabelText(&mainWindow, "no_device_title");
        chineseSettingsTitle = LabelText(settings, "setwnd_title");
        chineseStatus = LabelText(settings, "Update_Status_text");
        // Switching back must restore exactly the English title read before.
        combo->setCurrentIndex(0);
        SaveShot(&mainWindow, "main-english");
        englishAgain = LabelText(&mainWindow, "no_device_title");
        Click(settings, "closebtn");
    });
    // Opened through the menu command instead of the set button.
    mainWindow.HandleMenuCommand("setwnd_menu");
    ASSERT_TRUE(opened);
    EXPECT_EQ(items, (QStringList{"English", "简体中文"}));
    EXPECT_EQ(centre, mainCentre); // the tray menu centres it
    EXPECT_NE(chineseTitle, englishTitle);
    EXPECT_FALSE(chineseTitle.isEmpty());
    EXPECT_EQ(chineseSettingsTitle, "设置");
    EXPECT_EQ(chineseStatus, "无法连接更新服务器。");
    EXPECT_EQ(englishAgain, englishTitle);
    EXPECT_EQ(mainWindow.LanguageIndex(), 0);
}

// What the package handler was given; a kind of -1 means it was never called.
struct PackageSeen {
    int kind = -1;
    QString file;
};

TEST_F(SettingsWindowTest, ConfirmedUpdateIsDownloadedVerifiedAndHandedOver) {
    // A local certificate authority and a server that uses it. Its CA file goes into the config so
    // the check can reach the server.
    TestAuthority authority(folder(), "updates");
    ASSERT_TRUE(authority.ok());
    LocalServer server(folder(), &authority);
    ASSERT_TRUE(server.ok());
    UseServer(server.Url("/api/"), authority.caFile());
    // A 70000-byte package of a fixed byte pattern, so the saved copy can be compared byte for
    // byte.
    std::string package(70000, '\0');
    for (size_t i = 0; i < package.size(); ++i)
        package[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    WriteAll(folder() / "program.pkg", package);
    // The hash is taken from the same bytes the server sends, so verification passes.
    const std::string sha =
        QCryptographicHash::hash(QByteArray::fromStdString(package), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    Json::Value reply;
    reply["name"] = "Control Center";
    reply["version"] = "1012";
    reply["version_name"] = "1.0.1.2";
    reply["path"] = "/files/program.pkg";
    reply["size"] = static_cast<Json::Int64>(package.size());
    reply["sha256"] = sha;
    Json::Value routes;
    routes["TB_0_ALL_APX_24"]["body"] = Json::writeString(Json::StreamWriterBuilder(), reply);
    // The package itself is served from a file on a second route, the path named in the reply.
    routes["/files/program.pkg"]["body_file"] = (folder() / "program.pkg").string();
    server.SetRoutes(routes);

    CMainWnd mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr, "main", 0, 0, 800, 572));
    mainWindow.show();
    bool opened = false;
    int stateAfterCheck = -1;
    QString newRev;
    bool ticked = false;
    bool buttonShown = false;
    int confirmPage = -1;
    QString waitingText;
    bool downloaded = false;
    int finalStatus = -1;
    int finalState = -1;
    QString finalOldRev;
    QString finalStatusText;
    PackageSeen seen;
    bool hiddenWhenCleared = false;
    bool shownWhenTicked = false;
    int statusAfterStrayReport = -1;
    vpc::test::OnNextModal([&](QWidget* window) {
        auto* settings = qobject_cast<CSetWnd*>(window);
        if (!settings || opened)
            return;
        opened = true;
        // Set before the check finishes, so the download hands its file to this handler.
        settings->SetPackageHandler([&](const UpdateEntry& entry, const QString& file) {
            seen.kind = entry.kind;
            seen.file = file;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings->IsCheckFinished(); }, 30000));
        stateAfterCheck = settings->CheckState();
        CUpdateInfoListItemUI* row = settings->RowControl(0);
        ASSERT_NE(row, nullptr);
        newRev = row->NewVersionText();
        ticked = row->IsChecked();
        buttonShown = !settings->findChild<QWidget*>("update_fw_and_ap")->isHidden();
        SaveShot(settings, "settings-update-found");
        // Clearing the only tick hides the update button; ticking again shows it.
        auto* button = settings->findChild<QWidget*>("update_fw_and_ap");
        // Clicks 6 pixels in from the left at half height. The first click clears the only tick
        // and the second sets it again.
        QTest::mouseClick(row->CheckBox(), Qt::LeftButton, {},
                          QPoint(6, row->CheckBox()->height() / 2));
        // Once cleared, the button must be both hidden and disabled.
        hiddenWhenCleared = button->isHidden() && !button->isEnabled();
        QTest::mouseClick(row->CheckBox(), Qt::LeftButton, {},
                          QPoint(6, row->CheckBox()->height() / 2));
        shownWhenTicked = !button->isHidden() && button->isEnabled() && row->IsChecked();
        Click(settings, "update_fw_and_ap");
        SaveShot(settings, "settings-confirm");
        // Page 1 of the stacked widget is expected after the update button is clicked, before OK
        // starts the download.
        confirmPage = settings->findChild<QStackedWidget*>("get_update_tab_layout")->currentIndex();
        Click(settings, "update_OK_btn");
        // Read just after OK while the download carries on, so any of three statuses is accepted
        // below.
        waitingText = row->StatusTextId();
        // Waits up to 30 s for the download and its verification.
        downloaded = QTest::qWaitFor([&] { return settings->IsDownloadFinished(); }, 30000);
        finalStatus = settings->List().Row(0).GetStatus();
        finalState = settings->CheckState();
        finalOldRev = row->OldVersionText();
        finalStatusText = row->StatusTextId();
        // An updater's report without a current row changes nothing.
        mainWindow.ForwardUpdateStatus(2, 0);
        statusAfterStrayReport = settings->List().Row(0).GetStatus();
        SaveShot(settings, "settings-downloaded");
        Click(settings, "closebtn");
    });
    // Opens the settings directly, and the modal answer above runs inside that call.
    mainWindow.OpenSettingsWindow();
    ASSERT_TRUE(opened);
    EXPECT_EQ(stateAfterCheck, kStateUpdatesFound);
    EXPECT_EQ(newRev, "1.0.1.2");
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(buttonShown);
    EXPECT_TRUE(hiddenWhenCleared);
    EXPECT_TRUE(shownWhenTicked);
    EXPECT_EQ(confirmPage, 1);
    EXPECT_TRUE(waitingText == "DownloadWaitText" || waitingText == "DownloadIngText" ||
                waitingText == "DownloadOkText")
        << waitingText.toStdString();
    EXPECT_TRUE(downloaded);
    // downloaded, not installed: never "up to date"
    EXPECT_EQ(finalStatus, kStatusDownloadOk);
    EXPECT_EQ(finalStatusText, "DownloadOkText");
    EXPECT_EQ(finalState, kStateDownloaded);
    EXPECT_NE(finalOldRev, "1.0.1.2") << "the installed version is still the old one";
    EXPECT_EQ(statusAfterStrayReport, kStatusDownloadOk);
    EXPECT_EQ(seen.kind, 0);
    // The package is saved under the cache folder as UpdateData/AP.exe, the same path passed to
    // the handler.
    const fs::path saved = cache() / "UpdateData" / "AP.exe";
    EXPECT_EQ(seen.file.toStdString(), saved.string());
    EXPECT_EQ(ReadAll(saved), package);
}

TEST_F(SettingsWindowTest, CorruptedDownloadIsRefusedAndTheRowFails) {
    TestAuthority authority(folder(), "updates");
    ASSERT_TRUE(authority.ok());
    LocalServer server(folder(), &authority);
    ASSERT_TRUE(server.ok());
    UseServer(server.Url("/api/"), authority.caFile());
    WriteAll(folder() / "program.pkg", "forged package");
    Json::Value reply;
    reply["name"] = "AP";
    reply["version"] = "1012";
    reply["version_name"] = "1.0.1.2";
    reply["path"] = "/files/program.pkg";
    // "forged package" is 14 bytes, matching this size, so only the hash of 64 'a's disagrees with
    // the file.
    reply["size"] = 14;
    reply["sha256"] = std::string(64, 'a');
    Json::Value routes;
    routes["TB_0_ALL_APX_24"]["body"] = Json::writeString(Json::StreamWriterBuilder(), reply);
    routes["/files/program.pkg"]["body_file"] = (folder() / "program.pkg").string();
    server.SetRoutes(routes);

    CMainWnd mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr, "main", 0, 0, 800, 572));
    // The main window is created but not shown, and the settings window still opens as the modal
    // the answer waits for.
    bool opened = false;
    bool handedOver = false;
    QString statusId;
    bool checkUsable = false;
    vpc::test::OnNextModal([&](QWidget* window) {
        auto* settings = qobject_cast<CSetWnd*>(window);
        if (!settings || opened)
            return;
        opened = true;
        settings->SetPackageHandler([&](const UpdateEntry&, const QString&) { handedOver = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings->IsCheckFinished(); }, 30000));
        Click(settings, "update_fw_and_ap");
        Click(settings, "update_OK_btn");
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings->IsDownloadFinished(); }, 30000));
        CUpdateInfoListItemUI* row = settings->RowControl(0);
        statusId = row ? row->StatusTextId() : QString();
        checkUsable = row && row->CheckBox() && row->CheckBox()->isEnabled();
        SaveShot(settings, "settings-download-failed");
        Click(settings, "closebtn");
    });
    mainWindow.OpenSettingsWindow();
    ASSERT_TRUE(opened);
    // A refused package reaches no handler, marks the row failed, leaves its check box usable and
    // leaves no saved file.
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(statusId, "UpdateFailText");
    EXPECT_TRUE(checkUsable);
    EXPECT_FALSE(fs::exists(cache() / "UpdateData" / "AP.exe"));
}

// Every row with an update is ticked, a version sent as a JSON number is read as its digits,
// and the server's words are shown as plain text.
TEST_F(SettingsWindowTest, EveryRowWithAnUpdateIsTickedAndServerTextsArePlain) {
    // A server without an authority, answering each entry on its own route.
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    UseServer(server.Url("/api/"));
    const std::vector<std::int32_t> versions = {0x0101, 0x0202, 0, 0}; // mouse and keyboard
    // The entries come from the config, the device versions and the installed program version, and
    // three are expected.
    const std::vector<UpdateEntry> entries = EntriesToCheck(RefreshUpdateEntries(
        LoadUpdateServerConfig(), versions, ReadInstalledVersion(kApplicationVersionText)));
    ASSERT_EQ(entries.size(), 3u);
    Json::Value routes;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        Json::Value reply;
        reply["name"] = "target";
        // firmware: the number 517 means the digits "517", hexadecimal 0x517
        if (entries[k].kind != 0)
            reply["version"] = 517;
        else
            reply["version"] = 99999999;
        // Markup in the version name shows whether labels display it as text.
        reply["version_name"] = "<b>new</b> " + std::to_string(k);
        reply["path"] = "/files/x.pkg";
        // MakeAppKey gives each entry's route, as the fixed key did in the tests above.
        routes[MakeAppKey(entries[k])]["body"] =
            Json::writeString(Json::StreamWriterBuilder(), reply);
    }
    server.SetRoutes(routes);

    CSetWnd settings;
    settings.SetUpdateEntries(entries);
    // Built directly without a main window, so it is not modal and the test simply waits in place.
    ASSERT_TRUE(settings.Create(nullptr, QStringLiteral("SetWnd"), 0, 0, CSetWnd::kWidth,
                                CSetWnd::kHeight));
    settings.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.IsCheckFinished(); }, 30000));
    EXPECT_EQ(settings.CheckState(), kStateUpdatesFound);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        CUpdateInfoListItemUI* row = settings.RowControl(k);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->IsChecked()) << "every row with an update is ticked";
        EXPECT_TRUE(settings.List().Row(k).IsChecked());
        EXPECT_EQ(settings.List().Row(k).GetStatus(), kStatusNeedUpdate);
    }
    // Row 0 is expected to be a firmware row, shown with a V before the digits.
    EXPECT_EQ(settings.List().Row(0).GetNewVersionText(), "V517");
    auto* newer = settings.RowControl(2)->findChild<QLabel*>("updateRev");
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->textFormat(), Qt::PlainText);
    EXPECT_EQ(newer->text(), "<b>new</b> 2") << "the markup is shown, not obeyed";
    // Update workers are stopped before the window is closed and destroyed.
    settings.StopUpdateWorkers();
    settings.close();
}

TEST_F(SettingsWindowTest, ClosesWhileTheCheckWaitsOnAStalledServer) {
    // The route stalls, so the check's one request stays unanswered.
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    UseServer(server.Url("/api/"));
    Json::Value routes;
    routes["TB_0_ALL_APX_24"]["stall"] = true;
    server.SetRoutes(routes);

    CMainWnd mainWindow;
    ASSERT_TRUE(mainWindow.Create(nullptr, "main", 0, 0, 800, 572));
    bool opened = false;
    int state = -1;
    vpc::test::OnNextModal([&](QWidget* window) {
        auto* settings = qobject_cast<CSetWnd*>(window);
        if (!settings || opened)
            return;
        opened = true;
        // Waits until the server holds the one request, then processes events so the window's
        // state catches up.
        EXPECT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
        QCoreApplication::processEvents();
        state = settings->CheckState();
        // Closed while that request is still pending.
        Click(settings, "closebtn");
    });
    mainWindow.OpenSettingsWindow();
    ASSERT_TRUE(opened);
    // The window was still checking when closed; afterwards it is gone and no second request was
    // made.
    EXPECT_EQ(state, kStateChecking);
    EXPECT_FALSE(mainWindow.IsSettingsWindowOpen());
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
} // namespace vpc::update::test
