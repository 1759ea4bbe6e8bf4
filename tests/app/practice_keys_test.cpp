// The practice commands' default keys in the whole program: each command of the playback core's
// catalogue that has a default key runs when that key is pressed in the main window (real key
// events, the focus on the track list), and does not while the search field has the focus; the
// loop's keys (I, O, Backspace, Delete) set the engine's loop frames and the loop button follows. The
// Controls menu lists each command beside its key, its tooltip names the key, and the menu opens
// the Keyboard Shortcuts window. MIDI mappings drive the same commands and the speed, and the keys
// a page-turner pedal types drive the commands they are given.
#include "app/menu_bar.h"
#include "app/QV_LoopEditorFeature.h"
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/QV_SourceTabView.h"
#include "audio/QV_AudioController.h"
#include "audio/QV_DefaultShortcuts.h"
#include "controls/QV_HandsFree.h"
#include "controls/QV_Shortcuts.h"
#include "controls/QV_ShortcutsDialog.h"
#include "library/QV_TrackController.h"
#include "midi/QV_MidiMapper.h"
#include "practice/QV_PracticeController.h"
#include "app/running_program.h"
#include "support/eventually.h"
#include "transport/QV_LoopButton.h"
#include "transport/QV_TransportView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

bool isInAMenu(QV_MainWindow* window, QAction* action)
{
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(action))
            return true;
    return false;
}

// A command that opens a dialog (Export Song… asks for a file) takes the active window away from
// the main window; close it, so the next key reaches the main window again.
void closeDialogs(QWidget* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window && qobject_cast<QDialog*>(widget) && widget->isVisible())
            widget->close();
    QApplication::setActiveWindow(window);
}

void press(QWidget* widget, const QKeySequence& key)
{
    QTest::keyClick(widget, key[0].key(), key[0].keyboardModifiers());
}

} // namespace

TEST(PracticeKeys, EveryDefaultKeyRunsItsCommandInTheMainWindowButNotInTheSearchField)
{
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 30.0, 440},
                                    {"two.wav", "Fugue", "Ben Sample", "Etudes", 30.0, 550}});
    ASSERT_TRUE(program.isReady());
    ASSERT_TRUE(program.activateMainWindow());
    QV_MainWindow* window = program->mainWindow();
    program.startFirstSong();
    QV_AudioController* audio = program->audio();
    ASSERT_TRUE(qvtest::eventually([&] { return audio->isRunning(); }));
    audio->action(QVActionName::playPause)->trigger(); // the commands work paused too, and quietly
    ASSERT_TRUE(qvtest::eventually([&] { return !audio->isRunning(); }));

    QMenu* menu = qvtest::menuTitled(window, QStringLiteral("Controls"));
    ASSERT_NE(menu, nullptr);
    QTableView* table = window->trackTableView();
    QLineEdit* search = window->searchField();
    int withKeys = 0;
    for (QAction* action : audio->actions()->actions()) {
        const QKeySequence key = qvDefaultShortcutFor(action->objectName());
        if (key.isEmpty())
            continue;
        ++withKeys;
        SCOPED_TRACE(action->objectName().toStdString() + " " + key.toString().toStdString());
        EXPECT_EQ(action->shortcut(), key);
        EXPECT_TRUE(isInAMenu(window, action)) << "a menu shows the command with its key";
        EXPECT_TRUE(action->toolTip().contains(key.toString(QKeySequence::NativeText))) << action->toolTip().toStdString();
        QSignalSpy triggered(action, &QAction::triggered);
        table->setFocus();
        press(table, key);
        EXPECT_EQ(triggered.count(), 1);
        closeDialogs(window);
        search->setFocus();
        press(search, key);
        EXPECT_EQ(triggered.count(), 1) << "ran while typing in the search field";
        closeDialogs(window);
    }
    EXPECT_GE(withKeys, 13) << "speed, pitch, the loop and the song's settings have keys";

    // A key's effect on the engine: Ctrl+= raises the speed one step, Ctrl+0 resets it.
    table->setFocus();
    const float speed = audio->playbackSpeedPct();
    press(table, qvDefaultShortcutFor(QStringLiteral("speedUp")));
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), std::min(speed + 5.0f, QV_AudioController::kSpeedMaximum));
    press(table, qvDefaultShortcutFor(QStringLiteral("speedReset")));
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), 100.0f);

    // The loop's keys on the engine's loop frames. Paused, the heard frame is the current one.
    using Loop = QV_AudioController::LoopState;
    const double rate = audio->audioBufferFormat().mSampleRate;
    const auto at = [rate](double seconds) { return uint64_t(seconds * rate); };
    const auto key = [](const char* name) { return qvDefaultShortcutFor(QString::fromLatin1(name)); };
    QV_LoopButton* loopButton = program->transportView()->loopButton();
    press(table, key(QVActionName::clearLoop)); // whatever the walk through every key left behind
    EXPECT_EQ(audio->loopState(), Loop::Off);
    EXPECT_EQ(loopButton->state(), QV_LoopButton::Off);
    const uint64_t before = at(2);
    audio->setCurrentFrame(before);
    press(table, key(QVActionName::backToLoopStart));
    press(table, key(QVActionName::setLoopEnd));
    EXPECT_EQ(audio->currentFrame(), before) << "back to A with no A moved the position";
    EXPECT_EQ(audio->loopState(), Loop::Off) << "B with no A";
    EXPECT_FALSE(audio->isLooping());

    audio->setCurrentFrame(at(4));
    press(table, key(QVActionName::setLoopStart));
    EXPECT_EQ(audio->loopStartFrame(), at(4));
    EXPECT_TRUE(audio->loopStartIsSet());
    EXPECT_FALSE(audio->isLooping());
    EXPECT_EQ(audio->loopState(), Loop::StartMarked);
    EXPECT_EQ(loopButton->state(), QV_LoopButton::Mixed);
    for (const uint64_t refused : {at(3), at(4), at(4) + 1}) { // before A, on it, too close after it
        audio->setCurrentFrame(refused);
        press(table, key(QVActionName::setLoopEnd));
        EXPECT_FALSE(audio->isLooping()) << refused;
        EXPECT_EQ(audio->loopState(), Loop::StartMarked) << refused;
    }
    audio->setCurrentFrame(at(6));
    press(table, key(QVActionName::setLoopEnd));
    EXPECT_EQ(audio->loopStartFrame(), at(4));
    EXPECT_EQ(audio->loopEndFrame(), at(6));
    EXPECT_TRUE(audio->isLooping());
    EXPECT_EQ(audio->loopState(), Loop::Looping);
    EXPECT_EQ(loopButton->state(), QV_LoopButton::On);

    // Back to A lands the loop's lead-in before A, and the loop plays on.
    QV_PracticeController* practice = program->loopEditor()->practice();
    ASSERT_NE(practice, nullptr);
    practice->setLeadInSeconds(1.0);
    audio->setCurrentFrame(at(5));
    press(table, key(QVActionName::backToLoopStart));
    EXPECT_EQ(audio->currentFrame(), at(4) - uint64_t(std::llround(rate)));
    practice->setLeadInSeconds(0.0);
    audio->setCurrentFrame(at(5));
    press(table, key(QVActionName::backToLoopStart));
    EXPECT_EQ(audio->currentFrame(), at(4));
    EXPECT_TRUE(audio->isLooping());
    EXPECT_EQ(audio->loopEndFrame(), at(6));

    // While it loops, B moves B (a refused B keeps the loop as it was) and A starts a new loop.
    audio->setCurrentFrame(at(5));
    press(table, key(QVActionName::setLoopEnd));
    EXPECT_EQ(audio->loopEndFrame(), at(5));
    audio->setCurrentFrame(at(3));
    press(table, key(QVActionName::setLoopEnd));
    EXPECT_EQ(audio->loopEndFrame(), at(5));
    EXPECT_TRUE(audio->isLooping());
    EXPECT_EQ(audio->loopState(), Loop::Looping);
    press(table, key(QVActionName::setLoopStart));
    EXPECT_EQ(audio->loopStartFrame(), at(3));
    EXPECT_FALSE(audio->isLooping());
    EXPECT_EQ(loopButton->state(), QV_LoopButton::Mixed);

    press(table, key(QVActionName::clearLoop));
    EXPECT_FALSE(audio->isLooping());
    EXPECT_FALSE(audio->loopStartIsSet());
    EXPECT_EQ(audio->loopState(), Loop::Off);
    EXPECT_EQ(loopButton->state(), QV_LoopButton::Off);

    // MIDI mappings reach the same commands, and a controller turns the speed through its range.
    QV_MidiMapper* midi = program->handsFree()->midi();
    midi->map(QStringLiteral("speedUp"), QV_MidiTrigger{QV_MidiTrigger::Kind::Note, 0, 64});
    midi->map(QString::fromLatin1(QV_HandsFree::kSpeedTarget), QV_MidiTrigger{QV_MidiTrigger::Kind::Controller, 0, 1});
    midi->handleEvent({QV_MidiEvent::Kind::NoteOn, 0, 64, 100});
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), 105.0f);
    midi->handleController(0, 1, 0);
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), QV_AudioController::kSpeedMinimum);
    midi->handleController(0, 1, 127);
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), QV_AudioController::kSpeedMaximum);

    // The menu's last item opens the Keyboard Shortcuts window, which lists every command.
    QAction* open = program->handsFree()->showShortcutsAction();
    ASSERT_TRUE(menu->actions().contains(open));
    open->trigger();
    QV_ShortcutsDialog* dialog = program->handsFree()->shortcutsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    for (QAction* action : audio->actions()->actions())
        EXPECT_GE(dialog->rowFor(action->objectName()), 0) << action->objectName().toStdString();
    dialog->close();
}

// Page-turner pedals type Page Up and Page Down: given to commands in the shortcuts, those keys
// run them from the song table (which would otherwise move its selection a page) and from the
// transport's controls, and a pedal typed into the search field stays there.
TEST(PracticeKeys, KeysAPageTurnerPedalTypesRunTheCommandsTheyAreGiven)
{
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 30.0, 440}});
    ASSERT_TRUE(program.isReady());
    ASSERT_TRUE(program.activateMainWindow());
    QV_AudioController* audio = program->audio();
    QV_Shortcuts* shortcuts = program->handsFree()->shortcuts();
    const struct {
        const char* command;
        Qt::Key pedal;
    } pedals[] = {{"speedDown", Qt::Key_PageUp}, {"speedUp", Qt::Key_PageDown}};
    for (const auto& p : pedals)
        ASSERT_TRUE(shortcuts->setShortcut(QString::fromLatin1(p.command), QKeySequence(p.pedal))) << p.command;
    QWidget* places[] = {program->mainWindow()->trackTableView(), program->transportView()->loopButton()};
    for (QWidget* place : places) {
        for (const auto& p : pedals) {
            SCOPED_TRACE(std::string(p.command) + " from " + place->metaObject()->className());
            QSignalSpy triggered(audio->action(p.command), &QAction::triggered);
            place->setFocus();
            QTest::keyClick(place, p.pedal);
            EXPECT_EQ(triggered.count(), 1);
            QLineEdit* search = program->mainWindow()->searchField();
            search->setFocus();
            QTest::keyClick(search, p.pedal);
            EXPECT_EQ(triggered.count(), 1) << "ran while typing in the search field";
        }
    }
    QTest::keyClick(program->mainWindow()->trackTableView(), Qt::Key_PageDown);
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), 105.0f);
}
