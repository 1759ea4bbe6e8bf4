// The whole program's menus and its notification-area menu, driven as a user would, and the
// rule for a desktop without a notification area: closing the main window quits the program.
#include "app/menu_bar.h"
#include "app/QV_AppDelegate.h"
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "library/QV_TrackController.h"
#include "app/QV_SourceTabView.h"
#include "app/QV_TrayIcon.h"
#include "audio/QV_AudioController.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "app/running_program.h"
#include "support/eventually.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList itemTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << action->text().remove('&');
    return titles;
}

void startFirstSongAndWait(const qvtest::RunningProgram& program)
{
    program.startFirstSong();
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning(); }));
}

} // namespace

TEST(ProgramDesktop, MenusTrayMenuAndClosingTheMainWindowWithoutATray)
{
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 10.0, 440},
                                    {"two.wav", "Fugue", "Ben Sample", "Etudes", 10.0, 550}});
    ASSERT_TRUE(program.isReady());
    QV_MainWindow* main = program->mainWindow();

    // The menus: the update item in the application menu (enabled), both windows in the Window
    // menu and the Practice window after them, the website and support items in Help.
    QMenu* appMenu = qvtest::menuTitled(main, "Quaverly");
    ASSERT_NE(appMenu, nullptr);
    EXPECT_TRUE(itemTitles(appMenu).contains(QString("Check for Updates…")));
    for (QAction* action : appMenu->actions()) {
        if (action->text() == QString("Check for Updates…")) {
            EXPECT_TRUE(action->isEnabled());
        }
    }
    QMenu* windowMenu = qvtest::menuTitled(main, "Window");
    ASSERT_NE(windowMenu, nullptr);
    EXPECT_EQ(itemTitles(windowMenu), QStringList({"Main Window", "Equalizer", "Practice"}));
    QMenu* helpMenu = qvtest::menuTitled(main, "Help");
    ASSERT_NE(helpMenu, nullptr);
    EXPECT_EQ(itemTitles(helpMenu), QStringList({"Open Website", "Email Support"}));

    // The Window menu's items bring their windows forward and carry the mark of the active one.
    program->eqWindowMenuItem()->trigger();
    ASSERT_TRUE(qvtest::eventually([&] { return QApplication::activeWindow() == program->eqWindow(); }));
    ASSERT_TRUE(qvtest::eventually([&] { return program->eqWindowMenuItem()->isChecked(); }));
    EXPECT_FALSE(program->mainWindowMenuItem()->isChecked());
    program->mainWindowMenuItem()->trigger();
    ASSERT_TRUE(qvtest::eventually([&] { return QApplication::activeWindow() == main; }));
    ASSERT_TRUE(qvtest::eventually([&] { return program->mainWindowMenuItem()->isChecked(); }));
    EXPECT_FALSE(program->eqWindowMenuItem()->isChecked());

    // The notification-area menu works the same whether or not the desktop shows the icon.
    QV_TrayIcon* tray = program->trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->isInstalled(), QSystemTrayIcon::isSystemTrayAvailable());
    main->hide();
    tray->showMainWindowAction()->trigger();
    EXPECT_TRUE(main->isVisible());
    startFirstSongAndWait(program);
    emit tray->menu()->aboutToShow();
    EXPECT_EQ(tray->playPauseAction()->text(), QString("Pause"));
    tray->playPauseAction()->trigger();
    EXPECT_FALSE(program->audio()->isRunning());
    EXPECT_EQ(tray->playPauseAction()->text(), QString("Play"));
    tray->playPauseAction()->trigger();
    EXPECT_TRUE(program->audio()->isRunning());

    // No notification area here: closing the main window ends the program the orderly way.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test desktop has no notification area";
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    QTimer::singleShot(0, main, [main] { main->close(); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    giveUp.start(10000);
    EXPECT_EQ(QApplication::exec(), 0) << "closing the main window quit the event loop";
    EXPECT_TRUE(QFile::exists(program.home().programFolder() + "/UserSettings.plist")) << "quit wrote the settings";
    program->audio()->setIsRunning(false);
}
