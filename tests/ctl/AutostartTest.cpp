// Starting with the session: the tray menu's switch writes the XDG autostart entry that
// starts the program hidden in the tray, and removes it again.
#include "Autostart.h"
#include "MainWnd.h"
#include "MenuWnd.h"
#include "StartUp.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(AutostartTest, EntryStartsTheProgramMinimisedAndGoesAway) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Every CAutostart here is rooted in a temporary directory, so the entry is written under that
    // directory and the user's own autostart folder is never touched.
    const CAutostart autostart(config.path());
    EXPECT_EQ(autostart.EntryPath(),
              config.path() + "/autostart/com.vornapad.QMT58ControlCenter.desktop");
    EXPECT_FALSE(autostart.IsEnabled());

    // The program path contains a space, so the Exec check below also shows that the path is
    // written in double quotes, with --minimized after the closing quote.
    ASSERT_TRUE(autostart.Enable("/opt/vorna pad/bin/vorna-control-center"));
    EXPECT_TRUE(autostart.IsEnabled());
    const QString text = ReadAll(autostart.EntryPath());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/vorna pad/bin/vorna-control-center\" --minimized\n"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("\nType=Application\n"));

    // Disable is called a second time after the file is gone and must still report success, so
    // turning the switch off twice is harmless.
    ASSERT_TRUE(autostart.Disable());
    EXPECT_FALSE(QFile::exists(autostart.EntryPath()));
    EXPECT_FALSE(autostart.IsEnabled());
    EXPECT_TRUE(autostart.Disable()) << "nothing left to remove is not a failure";
}

TEST(AutostartTest, HiddenEntriesAndBadPathsAreNotTakenAsOn) {
    QTemporaryDir config;
    const CAutostart autostart(config.path());
    // Enable refuses a bare program name before writing anything, which is why the entry file must
    // not exist afterwards.
    EXPECT_FALSE(autostart.Enable("vorna-control-center")) << "a relative program path";
    EXPECT_FALSE(QFile::exists(autostart.EntryPath()));

    ASSERT_TRUE(autostart.Enable("/usr/bin/vorna-control-center"));
    QFile entry(autostart.EntryPath());
    // Appending Hidden=true to a valid entry shows that IsEnabled reads the entry's contents and
    // does not just test that the file exists.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_FALSE(autostart.IsEnabled());

    // a file where the folder should be: a clear failure, no crash
    QTemporaryDir blocked;
    // An empty file named autostart takes the place of the folder Enable must create, so the write
    // has to fail and fill the optional reason string.
    QFile blocker(blocked.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    EXPECT_FALSE(CAutostart(blocked.path()).Enable("/usr/bin/vorna-control-center", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(AutostartTest, TrayMenuSwitchTurnsItOnAndOff) {
    // The skin directory is pointed at the source tree so BuildMenu can load tray_menu.xml, and
    // the variable is cleared at the end of the test.
    qputenv("VPC_SKIN_DIR", VPC_SKIN_SOURCE_DIR);
    InitSkinResources();
    const std::unique_ptr<QMenu> menu = CMenuWnd::BuildMenu("menu/tray_menu.xml");
    ASSERT_NE(menu, nullptr);
    const QAction* item = nullptr;
    // Actions are matched by object name, not by position, so reordering the menu file does not
    // break the test.
    for (const QAction* action : menu->actions())
        if (action->objectName() == "autostart_menu")
            item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->text(), "Start with the session");
    // the menu also shows the window and opens the settings, each under its own name
    QStringList offered;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            offered << action->objectName() + "=" + action->text();
    EXPECT_TRUE(offered.contains("show_menu=Show window")) << qPrintable(offered.join(", "));
    EXPECT_TRUE(offered.contains("setwnd_menu=Settings…")) << qPrintable(offered.join(", "));

    QTemporaryDir config;
    CMainWnd window;
    const CAutostart autostart(config.path());
    // ToggleAutostart flips the entry's state on each call: the first call writes an entry for the
    // running test binary, whose path the next check expects, and the second call removes it.
    ASSERT_TRUE(window.ToggleAutostart(config.path()));
    EXPECT_TRUE(autostart.IsEnabled());
    EXPECT_TRUE(
        ReadAll(autostart.EntryPath())
            .contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\" --minimized"));
    ASSERT_TRUE(window.ToggleAutostart(config.path()));
    EXPECT_FALSE(autostart.IsEnabled());
    qunsetenv("VPC_SKIN_DIR");
}

} // namespace
