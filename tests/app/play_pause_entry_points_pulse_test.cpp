// Play/pause is one command however it comes: the play button, the Space key, the keyboard's
// media key, the notification-area menu, the Controls menu and the desktop's media-player service
// (over a session bus of the test's own) all trigger the same action. Each one, sent in turn, must
// flip the action's checked state, the play button and the output together, both ways.
#include "app/QV_MainWindow.h"
#include "app/QV_MprisService.h"
#include "app/QV_Program.h"
#include "app/QV_SourceTabView.h"
#include "app/QV_TrayIcon.h"
#include "audio/QV_AudioController.h"
#include "transport/QV_TransportView.h"
#include "library/QV_TrackController.h"
#include "app/running_program.h"
#include "support/eventually.h"
#include "support/private_session_bus.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Matches on objectName because the visible text changes between Play and Pause. It looks one
// level deep in each top-level menu and returns the first match, or null if there is none, so the
// caller has to check.
QAction* controlsMenuItem(QV_MainWindow* window, const QString& name)
{
    for (QAction* top : window->menuBar()->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->objectName() == name)
                    return item;
    return nullptr;
}

} // namespace

TEST(PlayPauseEntryPoints, EveryWayInTogglesTheSameCommandAndTheOutput)
{
    qvtest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()); // before the program opens the bus
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 30.0, 440},
                                    {"two.wav", "Fugue", "Ben Sample", "Etudes", 30.0, 550}},
                                   qvtest::RunningProgram::Output::SoundServer);
    ASSERT_TRUE(program.isReady());
    ASSERT_NE(program->mprisService(), nullptr);
    ASSERT_TRUE(program.activateMainWindow());
    QV_MainWindow* window = program->mainWindow();
    program.startFirstSong();
    QV_AudioController* audio = program->audio();
    ASSERT_TRUE(qvtest::eventually([&] { return audio->isRunning(); }));

    QAction* command = audio->action(QVActionName::playPause);
    QAbstractButton* button = program->transportView()->playPauseButton();
    QWidget* focus = program->transportView(); // where the window's keys go when no field has them
    const auto sendKey = [&](int key) {
        focus->setFocus();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &down);
        QCoreApplication::sendEvent(focus, &up);
    };
    QAction* trayItem = program->trayIcon()->playPauseAction();
    ASSERT_TRUE(program->trayIcon()->menu()->actions().contains(trayItem));
    QAction* menuItem = controlsMenuItem(window, QString::fromLatin1(QVActionName::playPause));
    ASSERT_NE(menuItem, nullptr);

    const struct {
        const char* name;
        std::function<void()> send;
    } ways[] = {
        {"play button", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
        {"Space key", [&] {
             focus->setFocus();
             QTest::keyClick(focus, Qt::Key_Space);
         }},
        {"media key", [&] { sendKey(Qt::Key_MediaTogglePlayPause); }},
        {"tray menu", [&] { trayItem->trigger(); }},
        {"Controls menu", [&] { menuItem->trigger(); }},
        {"media-player service", [&] {
             const qvtest::ClientResult r = qvtest::runGdbus(
                 bus.address(), {"call", "--session", "--dest", QString::fromLatin1(QV_MprisService::kServiceName),
                                 "--object-path", QString::fromLatin1(QV_MprisService::kObjectPath), "--method",
                                 "org.mpris.MediaPlayer2.Player.PlayPause"});
             EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        for (const bool playing : {false, true}) { // playing now: first pause, then play again
            way.send();
            EXPECT_TRUE(qvtest::eventually([&] { return audio->isRunning() == playing; }));
            EXPECT_EQ(command->isChecked(), playing);
            EXPECT_EQ(button->isChecked(), playing);
            EXPECT_EQ(audio->isPlaying(), playing);
            EXPECT_EQ(command->text(), playing ? QString("Pause") : QString("Play"));
        }
    }
    audio->setIsRunning(false);
}
