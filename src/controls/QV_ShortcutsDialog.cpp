/*
 * Shows commands with their keys and MIDI controls in a table, and passes edits on to the
 * shortcuts and the mapper. Rows are made once in the constructor, actions first and continuous
 * targets after them, with _rowNames giving the name behind each row. Edits are not kept here: a
 * key goes to QV_Shortcuts, whose change signal brings showKeys back to refresh the editors, and a
 * Learn button arms the mapper, which answers later through its learned signal. The mapper and the
 * inputs may be null; the MIDI parts then stay empty.
 */
#include "controls/QV_ShortcutsDialog.h"

#include "audio/QV_ActionCatalogue.h"
#include "controls/QV_Shortcuts.h"
#include "midi/QV_MidiInputs.h"
#include "midi/QV_MidiMapper.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

QV_ShortcutsDialog::QV_ShortcutsDialog(QV_Shortcuts* shortcuts, QV_MidiMapper* midi, QV_MidiInputs* inputs,
                                       QWidget* parent)
    : QDialog(parent), _shortcuts(shortcuts), _midi(midi), _inputs(inputs)
{
    setWindowTitle(tr("Keyboard Shortcuts"));
    setObjectName(QStringLiteral("shortcutsDialog"));
    auto* layout = new QVBoxLayout(this);
    _table = new QTableWidget(0, 4, this);
    _table->setHorizontalHeaderLabels({tr("Command"), tr("Key"), tr("MIDI"), QString()});
    _table->verticalHeader()->hide();
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->horizontalHeader()->setSectionResizeMode(CommandColumn, QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(KeyColumn, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(MidiColumn, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(LearnColumn, QHeaderView::ResizeToContents);
    layout->addWidget(_table);
    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("shortcutsMessage"));
    _message->setWordWrap(true);
    layout->addWidget(_message);
    _inputList = new QLabel(this);
    _inputList->setWordWrap(true);
    layout->addWidget(_inputList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::RestoreDefaults, this);
    _restore = buttons->button(QDialogButtonBox::RestoreDefaults);
    connect(_restore, &QPushButton::clicked, this, [this] {
        // The reset emits shortcutsChanged, so the editors already show the defaults when the
        // message appears.
        _shortcuts->resetToDefaults();
        _message->setText(tr("Every key is back to its default."));
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    buildRows();
    connect(_shortcuts, &QV_Shortcuts::shortcutsChanged, this, &QV_ShortcutsDialog::showKeys);
    if (_midi) {
        connect(_midi, &QV_MidiMapper::mappingsChanged, this, &QV_ShortcutsDialog::showMidi);
        connect(_midi, &QV_MidiMapper::learned, this, [this](const QString& name, const QV_MidiTrigger& trigger) {
            _message->setText(tr("“%1” now answers to %2.").arg(commandText(name), trigger.description()));
            showMidi();
        });
    }
    if (_inputs)
        connect(_inputs, &QV_MidiInputs::inputsChanged, this, &QV_ShortcutsDialog::showInputs);
    // Covers the Close button, Escape and the title bar alike. Without it, a pedal pressed after
    // the window has gone could still be taken as the control being learned.
    connect(this, &QDialog::finished, this, [this] {
        if (_midi)
            _midi->cancelLearning();
    });
    showInputs();
    resize(640, 520);
}

void QV_ShortcutsDialog::buildRows()
{
    for (QAction* action : _shortcuts->catalogue()->actions())
        addActionRow(action->objectName(), action->text().remove(QLatin1Char('&')));
    if (_midi)
        for (const QString& id : _midi->continuousTargetIds())
            addTargetRow(id, _midi->continuousTargetLabel(id));
    showKeys();
    showMidi();
}

void QV_ShortcutsDialog::addActionRow(const QString& name, const QString& text)
{
    const int row = _table->rowCount();
    _table->insertRow(row);
    // Appended together with the inserted row, so the index in _rowNames is the table row. Sorting
    // the table or removing a row would break the lookups that rely on this.
    _rowNames << name;
    auto* command = new QTableWidgetItem(text);
    command->setFlags(Qt::ItemIsEnabled);
    _table->setItem(row, CommandColumn, command);
    auto* edit = new QKeySequenceEdit(_table);
    edit->setObjectName(QStringLiteral("keyEdit_") + name);
    edit->setClearButtonEnabled(true);
    edit->setAccessibleName(tr("Key for %1").arg(text));
    connect(edit, &QKeySequenceEdit::editingFinished, this, [this, name, edit] { keyEdited(name, edit); });
    // The clear button empties the editor without finishing an edit. A new recording empties it
    // too, then records the key pressed in the same event: still empty a moment later is a clear.
    connect(edit, &QKeySequenceEdit::keySequenceChanged, this, [this, name, edit](const QKeySequence& key) {
        if (!key.isEmpty())
            return;
        // The editor is the timer's context, so the call is dropped if the editor is destroyed
        // first. An action that already has no key is skipped, which avoids storing the same thing
        // again.
        QTimer::singleShot(0, edit, [this, name, edit] {
            if (edit->keySequence().isEmpty() && !_shortcuts->shortcutFor(name).isEmpty())
                keyEdited(name, edit);
        });
    });
    _table->setCellWidget(row, KeyColumn, edit);
    addLearnButton(row, name);
}

// A target has no key, so its key cell holds no editor. showKeys passes over such rows and
// keyEditFor returns nullptr for them.
void QV_ShortcutsDialog::addTargetRow(const QString& id, const QString& label)
{
    const int row = _table->rowCount();
    _table->insertRow(row);
    _rowNames << id;
    auto* command = new QTableWidgetItem(tr("%1 (turned by a controller)").arg(label));
    command->setFlags(Qt::ItemIsEnabled);
    _table->setItem(row, CommandColumn, command);
    addLearnButton(row, id);
}

void QV_ShortcutsDialog::addLearnButton(int row, const QString& name)
{
    // The item is made even without a mapper. showMidi uses the item of each row without checking
    // it, so every row must have one.
    auto* midiItem = new QTableWidgetItem;
    midiItem->setFlags(Qt::ItemIsEnabled);
    _table->setItem(row, MidiColumn, midiItem);
    if (!_midi)
        return;
    auto* learn = new QPushButton(tr("Learn"), _table);
    learn->setObjectName(QStringLiteral("learn_") + name);
    learn->setAccessibleName(tr("Learn a MIDI control for %1").arg(commandText(name)));
    connect(learn, &QPushButton::clicked, this, [this, name] {
        // This only starts the wait; the message and the MIDI column change when the mapper emits
        // learned.
        _midi->learn(name);
        _message->setText(tr("Step on the pedal, press the key or turn the control for “%1”.").arg(commandText(name)));
    });
    _table->setCellWidget(row, LearnColumn, learn);
}

void QV_ShortcutsDialog::keyEdited(const QString& name, QKeySequenceEdit* edit)
{
    QString other;
    const QKeySequence key = edit->keySequence();
    // On success the shortcutsChanged signal has already run showKeys, which also cuts a recording
    // of several chords down to the one that was kept.
    if (_shortcuts->setShortcut(name, key, &other)) {
        _message->clear();
        return;
    }
    _message->setText(tr("%1 is already the key of “%2”. Choose another key, or change that one first.")
                          .arg(key.toString(QKeySequence::NativeText), commandText(other)));
    // The editor still shows the refused key; this puts back the one the action really has.
    showKeys();
}

void QV_ShortcutsDialog::showKeys()
{
    for (int row = 0; row < _rowNames.size(); ++row)
        if (auto* edit = qobject_cast<QKeySequenceEdit*>(_table->cellWidget(row, KeyColumn))) {
            const QKeySequence key = _shortcuts->shortcutFor(_rowNames[row]);
            // An editor that already shows the right key is left untouched.
            if (edit->keySequence() != key) {
                // Without the blocker, setting an empty key here would look like a press of the
                // clear button and start the check made in addActionRow.
                const QSignalBlocker quiet(edit);
                edit->setKeySequence(key);
            }
        }
}

void QV_ShortcutsDialog::showMidi()
{
    if (!_midi)
        return;
    for (int row = 0; row < _rowNames.size(); ++row) {
        const auto trigger = _midi->triggerFor(_rowNames[row]);
        // An empty text wipes the description of a mapping that no longer exists.
        _table->item(row, MidiColumn)->setText(trigger ? trigger->description() : QString());
    }
}

void QV_ShortcutsDialog::showInputs()
{
    if (!_inputs) {
        _inputList->setText(tr("MIDI input is not available."));
        return;
    }
    const QStringList names = _inputs->inputNames();
    _inputList->setText(names.isEmpty() ? tr("No MIDI input is connected. Devices are picked up when they are plugged in.")
                                        : tr("MIDI inputs: %1").arg(names.join(QStringLiteral(", "))));
}

int QV_ShortcutsDialog::rowFor(const QString& name) const
{
    return int(_rowNames.indexOf(name));
}

QKeySequenceEdit* QV_ShortcutsDialog::keyEditFor(const QString& name) const
{
    const int row = rowFor(name);
    // Nullptr both for an unknown name and for a row without an editor, so callers have to check.
    return row < 0 ? nullptr : qobject_cast<QKeySequenceEdit*>(_table->cellWidget(row, KeyColumn));
}

QPushButton* QV_ShortcutsDialog::learnButtonFor(const QString& name) const
{
    const int row = rowFor(name);
    // Rows have no button when the dialog was made without a mapper.
    return row < 0 ? nullptr : qobject_cast<QPushButton*>(_table->cellWidget(row, LearnColumn));
}

QString QV_ShortcutsDialog::commandText(const QString& name) const
{
    if (QAction* action = _shortcuts->catalogue()->action(name))
        return action->text().remove(QLatin1Char('&'));
    if (_midi)
        return _midi->continuousTargetLabel(name);
    return name;
}
