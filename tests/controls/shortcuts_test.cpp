// Keyboard shortcuts over a catalogue of actions in a real window: every default key, pressed as
// a real key event, triggers its action and nothing else, and none does while a text field has
// the focus; keys changed in the Keyboard Shortcuts window survive a restart, a key another
// action has is refused, and a broken stored entry falls back to its action's default. The window
// lists the MIDI inputs as devices come and go.
#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_DefaultShortcuts.h"
#include "controls/QV_Shortcuts.h"
#include "controls/QV_ShortcutsDialog.h"
#include "controls/QV_TypingGuard.h"
#include "midi/QV_MidiInputs.h"
#include "midi/QV_MidiMapper.h"
#include "platform/defaults/QV_ControlsFile.h"
#include "support/eventually.h"
#include "support/midi_sender.h"
#include "support/private_jack_server.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// A window like the main one: a track table, a search field, a spin box, and every action of the
// catalogue (one for each default key) on the window, as the program puts them there.
class ShortcutWindow {
public:
    ShortcutWindow()
    {
        for (const QV_DefaultShortcut& entry : qvDefaultShortcuts()) {
            QAction* action = catalogue.add(entry.actionName, QString::fromLatin1(entry.actionName));
            spies.emplace(QString::fromLatin1(entry.actionName), std::make_unique<QSignalSpy>(action, &QAction::triggered));
        }
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        search = new QLineEdit;
        spin = new QSpinBox;
        table = new QTableView;
        model.setRowCount(3);
        model.setColumnCount(2);
        table->setModel(&model);
        layout->addWidget(search);
        layout->addWidget(spin);
        layout->addWidget(table);
        window.setCentralWidget(central);
        window.addActions(catalogue.actions());
        shortcuts = std::make_unique<QV_Shortcuts>(&catalogue);
        shortcuts->loadStored();
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }

    int triggered(const QString& name) const { return int(spies.at(name)->count()); }
    int triggeredInAll() const
    {
        int all = 0;
        for (const auto& [name, spy] : spies)
            all += int(spy->count());
        return all;
    }
    void clearCounts()
    {
        for (auto& [name, spy] : spies)
            spy->clear();
    }

    QV_ActionCatalogue catalogue;
    QMainWindow window;
    QLineEdit* search = nullptr;
    QSpinBox* spin = nullptr;
    QTableView* table = nullptr;
    QStandardItemModel model;
    std::unique_ptr<QV_Shortcuts> shortcuts;
    QV_TypingGuard guard{&catalogue};
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
};

void press(QWidget* widget, const QKeySequence& key)
{
    const QKeyCombination combination = key[0];
    QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
}

TEST(Shortcuts, EveryDefaultKeyTriggersItsActionFromTheWindowButNotWhileTyping)
{
    qvtest::TempHome home;
    ShortcutWindow w;
    for (const QV_DefaultShortcut& entry : qvDefaultShortcuts()) {
        const QString name = QString::fromLatin1(entry.actionName);
        ASSERT_FALSE(entry.key.isEmpty()) << entry.actionName;
        EXPECT_EQ(w.catalogue.action(name)->shortcut(), entry.key) << entry.actionName;

        w.clearCounts();
        w.table->setFocus();
        press(w.table, entry.key);
        EXPECT_EQ(w.triggered(name), 1) << entry.actionName;
        EXPECT_EQ(w.triggeredInAll(), 1) << entry.actionName << " triggered another action too";
        for (QWidget* field : {static_cast<QWidget*>(w.search), static_cast<QWidget*>(w.spin)}) {
            w.clearCounts();
            field->setFocus();
            press(field, entry.key);
            EXPECT_EQ(w.triggeredInAll(), 0) << entry.actionName << " ran while typing in a field";
        }
    }
    // The keys went to the field as text.
    w.search->clear();
    w.search->setFocus();
    QTest::keyClicks(w.search, "io1");
    EXPECT_EQ(w.search->text(), QStringLiteral("io1"));
}

TEST(Shortcuts, TooltipsAndMenusNameTheKey)
{
    qvtest::TempHome home;
    ShortcutWindow w;
    QAction* saveSettings = w.catalogue.action(QStringLiteral("saveSettings"));
    EXPECT_EQ(saveSettings->toolTip(), QStringLiteral("saveSettings (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText)));
    w.shortcuts->setShortcut(QStringLiteral("saveSettings"), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_TRUE(saveSettings->toolTip().contains(QKeySequence(Qt::CTRL | Qt::Key_F5).toString(QKeySequence::NativeText)));
}

// Types a key into the dialog's key editor of an action and lets the editor finish.
void typeKey(QV_ShortcutsDialog& dialog, const QString& name, const QKeySequence& key)
{
    QKeySequenceEdit* edit = dialog.keyEditFor(name);
    ASSERT_NE(edit, nullptr) << name.toStdString();
    edit->setFocus();
    press(edit, key); // the first key starts a new recording
    QSignalSpy finished(edit, &QKeySequenceEdit::editingFinished);
    dialog.table()->setFocus(); // leaving the editor finishes the edit
    if (finished.isEmpty())
        ASSERT_TRUE(qvtest::eventually([&] { return !finished.isEmpty(); }, 3000));
}

TEST(Shortcuts, KeyChangedInTheDialogSurvivesARestartAndAConflictIsRefused)
{
    qvtest::TempHome home;
    const QKeySequence f6(Qt::Key_F6);
    {
        ShortcutWindow w;
        QV_ShortcutsDialog dialog(w.shortcuts.get(), nullptr, nullptr);
        dialog.show();
        ASSERT_GE(dialog.rowFor(QStringLiteral("speedUp")), 0);
        typeKey(dialog, QStringLiteral("speedUp"), f6);
        EXPECT_EQ(w.catalogue.action(QStringLiteral("speedUp"))->shortcut(), f6);

        // speedDown's key given to pitchUp: refused, pitchUp keeps its key, the line says who has it.
        const QKeySequence speedDownKey(Qt::CTRL | Qt::Key_Minus), pitchUpKey(Qt::ALT | Qt::Key_Equal);
        typeKey(dialog, QStringLiteral("pitchUp"), speedDownKey);
        EXPECT_EQ(w.catalogue.action(QStringLiteral("pitchUp"))->shortcut(), pitchUpKey);
        EXPECT_EQ(dialog.keyEditFor(QStringLiteral("pitchUp"))->keySequence(), pitchUpKey);
        EXPECT_TRUE(dialog.messageLine()->text().contains(QStringLiteral("speedDown"))) << dialog.messageLine()->text().toStdString();
        EXPECT_EQ(w.catalogue.action(QStringLiteral("speedDown"))->shortcut(), speedDownKey);

        // The new key works from the window, the old one no longer does.
        dialog.hide();
        QApplication::setActiveWindow(&w.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        w.table->setFocus();
        w.clearCounts();
        press(w.table, f6);
        press(w.table, QKeySequence(Qt::CTRL | Qt::Key_Equal));
        EXPECT_EQ(w.triggered(QStringLiteral("speedUp")), 1);
        EXPECT_EQ(w.triggeredInAll(), 1);
    }
    // A restart: a new catalogue reads the stored key.
    ShortcutWindow restarted;
    EXPECT_EQ(restarted.catalogue.action(QStringLiteral("speedUp"))->shortcut(), f6);
    EXPECT_EQ(restarted.catalogue.action(QStringLiteral("pitchUp"))->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Equal));

    // Restore Defaults puts it back, in the file too.
    QV_ShortcutsDialog dialog(restarted.shortcuts.get(), nullptr, nullptr);
    QTest::mouseClick(dialog.restoreDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(restarted.catalogue.action(QStringLiteral("speedUp"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal));
    ShortcutWindow again;
    EXPECT_EQ(again.catalogue.action(QStringLiteral("speedUp"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal));
}

TEST(Shortcuts, BrokenStoredEntriesFallBackToTheirDefaults)
{
    qvtest::TempHome home;
    {
        const auto file = qvOpenControlsFile();
        file->beginGroup(QStringLiteral("Shortcuts"));
        file->setValue(QStringLiteral("speedUp"), QStringLiteral("Ctrl+Banana"));       // not a key
        file->setValue(QStringLiteral("speedDown"), QStringLiteral("Ctrl+S"));          // saveSettings has it
        file->setValue(QStringLiteral("pitchReset"), QStringLiteral(""));               // taken away on purpose
        file->setValue(QStringLiteral("clearLoop"), QStringLiteral("F9"));              // a good change
        file->setValue(QStringLiteral("noSuchAction"), QStringLiteral("F10"));
        file->endGroup();
    }
    ShortcutWindow w;
    auto key = [&](const char* name) { return w.catalogue.action(QString::fromLatin1(name))->shortcut(); };
    EXPECT_EQ(key("speedUp"), QKeySequence(Qt::CTRL | Qt::Key_Equal));
    EXPECT_EQ(key("speedDown"), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    EXPECT_EQ(key("saveSettings"), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(key("pitchReset").isEmpty());
    EXPECT_EQ(key("clearLoop"), QKeySequence(Qt::Key_F9));
}

// A command that takes Shift (a loop mark placed exactly) answers its key with Shift too, moves
// that second key with its own, and gives it up to another action that is given it; the shifted
// letter typed in a field stays there.
TEST(Shortcuts, ACommandThatTakesShiftAnswersItsKeyWithShiftUntilAnotherActionHasIt)
{
    qvtest::TempHome home;
    ShortcutWindow w;
    const QString setLoopStart = QStringLiteral("setLoopStart");
    QV_ActionCatalogue::setTakesShift(w.catalogue.action(setLoopStart));
    const QKeySequence shiftI(Qt::SHIFT | Qt::Key_I), shiftP(Qt::SHIFT | Qt::Key_P);
    const auto pressed = [&](const QKeySequence& key) {
        w.clearCounts();
        w.table->setFocus();
        press(w.table, key);
        for (const auto& [name, spy] : w.spies)
            if (spy->count())
                return name;
        return QString();
    };
    EXPECT_EQ(pressed(shiftI), setLoopStart);
    EXPECT_EQ(w.catalogue.action(setLoopStart)->shortcut(), QKeySequence(Qt::Key_I)) << "its key is still I";

    for (QWidget* field : {static_cast<QWidget*>(w.search), static_cast<QWidget*>(w.spin)}) {
        w.clearCounts();
        field->setFocus();
        QTest::keyClick(field, 'I', Qt::ShiftModifier); // as the keyboard gives it: Key_I, Shift, text "I"
        EXPECT_EQ(w.triggeredInAll(), 0) << "ran while typing in a field";
    }

    ASSERT_TRUE(w.shortcuts->setShortcut(setLoopStart, QKeySequence(Qt::Key_P)));
    EXPECT_EQ(pressed(shiftP), setLoopStart);
    EXPECT_EQ(pressed(shiftI), QString());
    ASSERT_TRUE(w.shortcuts->setShortcut(QStringLiteral("speedUp"), shiftP));
    EXPECT_EQ(pressed(shiftP), QStringLiteral("speedUp"));
    EXPECT_EQ(w.triggeredInAll(), 1);
    EXPECT_EQ(pressed(QKeySequence(Qt::Key_P)), setLoopStart);
}

// Actions that another part of the program registers later get their default key as they come.
TEST(Shortcuts, ActionsAddedLaterGetTheirKeys)
{
    qvtest::TempHome home;
    QV_ActionCatalogue catalogue;
    QV_Shortcuts shortcuts(&catalogue);
    shortcuts.loadStored();
    QAction* trainer = catalogue.add("toggleTrainer", QStringLiteral("Trainer"));
    EXPECT_EQ(trainer->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(catalogue.add("somethingNew", QStringLiteral("New"))->shortcut(), QKeySequence());
}

// Learn in the dialog: the next press of a MIDI control is tied to the row's action.
TEST(Shortcuts, LearnButtonTiesTheNextMidiPressToTheAction)
{
    qvtest::TempHome home;
    ShortcutWindow w;
    QV_MidiMapper midi(nullptr, [&] { return w.catalogue.actions(); });
    midi.addContinuousTarget(QStringLiteral("volume"), QStringLiteral("Volume"), [](double) {});
    QV_ShortcutsDialog dialog(w.shortcuts.get(), &midi, nullptr);
    dialog.show();
    ASSERT_NE(dialog.learnButtonFor(QStringLiteral("volume")), nullptr);
    QTest::mouseClick(dialog.learnButtonFor(QStringLiteral("setLoopStart")), Qt::LeftButton);
    midi.handleEvent({QV_MidiEvent::Kind::NoteOn, 0, 36, 90});
    const int row = dialog.rowFor(QStringLiteral("setLoopStart"));
    EXPECT_EQ(dialog.table()->item(row, QV_ShortcutsDialog::MidiColumn)->text(), QStringLiteral("Note C2 (channel 1)"));
    w.clearCounts();
    midi.handleEvent({QV_MidiEvent::Kind::NoteOn, 0, 36, 90});
    EXPECT_EQ(w.triggered(QStringLiteral("setLoopStart")), 1);
}

// The MIDI inputs open now are listed under the table, and the list follows a device plugged in
// and pulled out while the window shows (a real port on a JACK server of the test's own).
TEST(Shortcuts, TheWindowListsTheMidiInputsAsDevicesComeAndGo)
{
    qvtest::TempHome home;
    qvtest::PrivateJackServer jack;
    ASSERT_TRUE(jack.start()) << "jackd with the dummy driver did not start";
    QV_ActionCatalogue catalogue;
    QV_Shortcuts shortcuts(&catalogue);
    QV_MidiInputs inputs;
    QV_MidiMapper midi(&inputs, [&] { return catalogue.actions(); });
    QV_ShortcutsDialog dialog(&shortcuts, &midi, &inputs, nullptr);
    dialog.show();
    auto device = std::make_unique<qvtest::MidiSender>();
    ASSERT_TRUE(device->isOpen());
    const QString name = device->inputName();
    EXPECT_TRUE(qvtest::eventually([&] { return dialog.inputList()->text().contains(name); }))
        << dialog.inputList()->text().toStdString();
    device.reset(); // pulled out
    EXPECT_TRUE(qvtest::eventually([&] { return !dialog.inputList()->text().contains(name); }))
        << dialog.inputList()->text().toStdString();
    device = std::make_unique<qvtest::MidiSender>(); // and plugged back in
    EXPECT_TRUE(qvtest::eventually([&] { return dialog.inputList()->text().contains(name); }))
        << dialog.inputList()->text().toStdString();
}

} // namespace
