/*
 * Builds the widgets and keys for editing a practice loop and keeps them in step with
 * QV_PracticeController, which holds the loop itself. Clicks, keys and typed times become calls on
 * the controller; its loopChanged and savedLoopsChanged signals lead back to showTimes and
 * showSavedLoops, which rewrite the widgets from its state. Writing to a widget can fire the same
 * signals as a user's edit, so the two show methods block or flag their own changes to keep them
 * from going back as edits.
 */
#include "practice/editor/QV_LoopEditorPanel.h"

#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_AudioController.h"
#include "audio/QV_DefaultShortcuts.h"
#include "practice/QV_LoopTime.h"
#include "practice/QV_PracticeController.h"
#include "practice/editor/QV_LoopWaveformView.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The order is that of the buttons from left to right, and an index here is also the second index
// into _nudge.
constexpr int kNudgeSteps[4] = {-QV_PracticeController::kLargeNudgeMs, -QV_PracticeController::kSmallNudgeMs,
                                QV_PracticeController::kSmallNudgeMs, QV_PracticeController::kLargeNudgeMs};

// The sign is written by hand so that a step forward shows its plus and a step back a true minus
// sign, not a hyphen; std::abs keeps the number from adding a second one.
QString stepText(int milliseconds)
{
    return (milliseconds > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(milliseconds));
}

QDoubleSpinBox* secondsBox(const QString& name, double maximum, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setAccessibleName(name);
    box->setRange(0.0, maximum);
    box->setSingleStep(0.5);
    // With one decimal the box rounds what it is given, so it can differ slightly from the
    // controller's value.
    box->setDecimals(1);
    box->setSuffix(QObject::tr(" s"));
    return box;
}
} // namespace

// The three make functions and the waveform come before refresh(), which writes into the fields
// and the list they create. That first refresh shows a loop or saved loops the controller already
// had, for which no signal will come.
QV_LoopEditorPanel::QV_LoopEditorPanel(QV_PracticeController* practice, QWidget* parent)
    : QWidget(parent), _practice(practice)
{
    setObjectName(QStringLiteral("loopEditor"));
    setAccessibleName(tr("Loop editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _waveform = new QV_LoopWaveformView(practice, this);
    layout->addWidget(_waveform, 1);
    layout->addWidget(makeEdgeRow());
    layout->addWidget(makeSavedLoops());
    installKeys();

    connect(practice, &QV_PracticeController::loopChanged, this, &QV_LoopEditorPanel::showTimes);
    connect(practice, &QV_PracticeController::savedLoopsChanged, this, &QV_LoopEditorPanel::showSavedLoops);
    refresh();
}

QLineEdit* QV_LoopEditorPanel::makeTimeField(const QString& name)
{
    auto* field = new QLineEdit(this);
    field->setAccessibleName(name);
    field->setPlaceholderText(QStringLiteral("0:00.000"));
    field->setFixedWidth(82);
    field->setAlignment(Qt::AlignRight);
    // One handler serves all three time fields and tells them apart by the pointer captured here.
    connect(field, &QLineEdit::editingFinished, this, [this, field] { applyTypedTime(field); });
    return field;
}

// Makes the four nudge buttons of one edge, 0 for A and 1 for B. The edge also indexes _nudge,
// where nudgeButton finds the buttons later, so no other value may be passed.
QWidget* QV_LoopEditorPanel::makeNudgeButtons(int edge)
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    const QString letter = edge == 0 ? QStringLiteral("A") : QStringLiteral("B");
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(stepText(kNudgeSteps[i]), box);
        button->setAccessibleName(tr("Move %1 by %2 ms").arg(letter, stepText(kNudgeSteps[i])));
        button->setToolTip(button->accessibleName());
        // A click leaves the keyboard focus where it was, so a time half typed in a field is
        // neither applied nor overwritten by the nudge.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(40);
        // Copied for the lambda, which runs long after the loop has ended.
        const int step = kNudgeSteps[i];
        connect(button, &QPushButton::clicked, this, [this, edge, step] {
            if (edge == 0)
                _practice->nudgeLoopStart(step);
            else
                _practice->nudgeLoopEnd(step);
        });
        _nudge[edge][i] = button;
        row->addWidget(button);
    }
    return box;
}

// Lays out the A, B and length fields with their nudges, then the lead-in and gap boxes. It sets
// the members that showTimes writes to, so it has to run before the first refresh.
QWidget* QV_LoopEditorPanel::makeEdgeRow()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _startField = makeTimeField(tr("Loop start"));
    _endField = makeTimeField(tr("Loop end"));
    _lengthField = makeTimeField(tr("Loop length"));
    row->addWidget(new QLabel(tr("A"), box));
    row->addWidget(_startField);
    row->addWidget(makeNudgeButtons(0));
    row->addSpacing(10);
    row->addWidget(new QLabel(tr("B"), box));
    row->addWidget(_endField);
    row->addWidget(makeNudgeButtons(1));
    row->addSpacing(10);
    row->addWidget(new QLabel(tr("Length"), box));
    row->addWidget(_lengthField);
    row->addSpacing(10);
    _leadIn = secondsBox(tr("Lead-in"), QV_SavedLoop::kMaxLeadInSeconds, box);
    _gap = secondsBox(tr("Gap"), QV_SavedLoop::kMaxGapSeconds, box);
    row->addWidget(new QLabel(tr("Lead-in"), box));
    row->addWidget(_leadIn);
    row->addWidget(new QLabel(tr("Gap"), box));
    row->addWidget(_gap);
    row->addStretch(1);
    connect(_leadIn, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // A value the controller already has is not sent again; the small tolerance absorbs
        // floating-point noise, far below the box's step of a tenth.
        if (std::abs(v - _practice->leadInSeconds()) > 1e-9)
            _practice->setLeadInSeconds(v);
    });
    connect(_gap, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (std::abs(v - _practice->gapSeconds()) > 1e-9)
            _practice->setGapSeconds(v);
    });
    return box;
}

// Builds the list of saved loops and its buttons. A row number in the list is used directly as the
// loop's index in the controller, which holds because showSavedLoops adds the items in the
// controller's order; sorting or filtering the list would break recall, rename, move and delete.
QWidget* QV_LoopEditorPanel::makeSavedLoops()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    _savedList = new QListWidget(box);
    _savedList->setObjectName(QStringLiteral("savedLoops"));
    _savedList->setAccessibleName(tr("Saved loops"));
    _savedList->setFlow(QListView::LeftToRight);
    _savedList->setWrapping(false);
    _savedList->setFixedHeight(_savedList->fontMetrics().height() * 2 + 8);
    // A single click is taken by recall, so renaming in place needs a double-click or the
    // platform's edit key.
    _savedList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    row->addWidget(_savedList, 1);
    connect(_savedList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        _practice->recallLoop(_savedList->row(item));
    });
    connect(_savedList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged also fires when showSavedLoops sets an item's flags and tooltip; without
        // this test, filling the list would rename loops.
        if (!_showingSavedLoops)
            _practice->renameLoop(_savedList->row(item), item->text());
    });

    _saveButton = new QPushButton(tr("Save Loop"), box);
    _withSpeedPitch = new QCheckBox(tr("with speed and pitch"), box);
    auto* rename = new QPushButton(tr("Rename"), box);
    auto* up = new QPushButton(tr("\u2190"), box);
    up->setAccessibleName(tr("Move loop earlier"));
    auto* down = new QPushButton(tr("\u2192"), box);
    down->setAccessibleName(tr("Move loop later"));
    auto* remove = new QPushButton(tr("Delete"), box);
    for (QWidget* w : std::initializer_list<QWidget*>{_saveButton, _withSpeedPitch, rename, up, down, remove})
        row->addWidget(w);
    connect(_saveButton, &QPushButton::clicked, this, [this] {
        const int index = _practice->saveCurrentLoop(QString(), _withSpeedPitch->isChecked());
        // A negative index means that nothing was saved, and the selection stays as it was.
        if (index >= 0)
            _savedList->setCurrentRow(index);
    });
    connect(rename, &QPushButton::clicked, this, &QV_LoopEditorPanel::renameSelected);
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(remove, &QPushButton::clicked, this, &QV_LoopEditorPanel::deleteSelected);
    return box;
}

// Finds a button by its step rather than its position. A step that is not in kNudgeSteps gives
// null, and an edge other than 0 counts as B.
QPushButton* QV_LoopEditorPanel::nudgeButton(int edge, int milliseconds) const
{
    for (int i = 0; i < 4; ++i)
        if (kNudgeSteps[i] == milliseconds)
            return _nudge[edge == 0 ? 0 : 1][i];
    return nullptr;
}

void QV_LoopEditorPanel::installKeys()
{
    // The nudges and the saved-loop recall are commands of the playback core's catalogue: their
    // keys (QV_DefaultShortcuts: brackets, comma and period, Ctrl for the large steps, 1-9) can be
    // changed and mapped to MIDI, and the Controls menu lists them. The panel carries them too,
    // so they work in any window that holds it.
    QV_ActionCatalogue* catalogue = _practice->audio() ? _practice->audio()->actions() : nullptr;
    // Takes the action from the catalogue when there is one; otherwise the panel makes and owns
    // its own, with the default key.
    auto command = [this, catalogue](const char* name, const QString& text, auto run) {
        QAction* action = catalogue ? catalogue->add(name, text) : new QAction(text, this);
        if (!catalogue) {
            action->setObjectName(QString::fromLatin1(name));
            // The default key is looked up by object name, so the name has to be set first.
            action->setShortcut(qvDefaultShortcutFor(action->objectName()));
        }
        action->setShortcutContext(Qt::WindowShortcut);
        // A window shortcut works through the widgets that carry its action, so without this the
        // key would do nothing in the panel's window.
        addAction(action);
        // With the panel as context the connection ends when the panel goes, even if the action
        // lives on in the catalogue.
        connect(action, &QAction::triggered, this, run);
    };
    const int small = QV_PracticeController::kSmallNudgeMs, large = QV_PracticeController::kLargeNudgeMs;
    command("nudgeLoopStartEarlier", tr("Loop Start Earlier"), [this, small] { _practice->nudgeLoopStart(-small); });
    command("nudgeLoopStartLater", tr("Loop Start Later"), [this, small] { _practice->nudgeLoopStart(small); });
    command("nudgeLoopStartMuchEarlier", tr("Loop Start Much Earlier"), [this, large] { _practice->nudgeLoopStart(-large); });
    command("nudgeLoopStartMuchLater", tr("Loop Start Much Later"), [this, large] { _practice->nudgeLoopStart(large); });
    command("nudgeLoopEndEarlier", tr("Loop End Earlier"), [this, small] { _practice->nudgeLoopEnd(-small); });
    command("nudgeLoopEndLater", tr("Loop End Later"), [this, small] { _practice->nudgeLoopEnd(small); });
    command("nudgeLoopEndMuchEarlier", tr("Loop End Much Earlier"), [this, large] { _practice->nudgeLoopEnd(-large); });
    command("nudgeLoopEndMuchLater", tr("Loop End Much Later"), [this, large] { _practice->nudgeLoopEnd(large); });
    static const char* const recallNames[] = {"recallLoop1", "recallLoop2", "recallLoop3", "recallLoop4", "recallLoop5",
                                              "recallLoop6", "recallLoop7", "recallLoop8", "recallLoop9"};
    // The names count from 1 and the controller's loops from 0: recallLoop1 recalls index 0,
    // recallLoop9 index 8.
    for (int n = 1; n <= 9; ++n)
        command(recallNames[n - 1], tr("Saved Loop %1").arg(n), [this, n] { _practice->recallLoop(n - 1); });
    // Zooming is the panel's own, not a practice command.
    auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut); // active while the panel shows in its window
        s->setWhatsThis(tr("Zoom the loop editor's waveform"));
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_Plus), [this] { _waveform->zoomIn(); });
    // On many keyboards plus is Shift and the equals key, so the bare key zooms in too.
    shortcut(QKeySequence(Qt::Key_Equal), [this] { _waveform->zoomIn(); });
    shortcut(QKeySequence(Qt::Key_Minus), [this] { _waveform->zoomOut(); });
}

// Applies the text of whichever field was finished. Text that does not parse changes nothing in
// the controller, and the field goes back to the time in effect.
void QV_LoopEditorPanel::applyTypedTime(QLineEdit* field)
{
    const std::optional<double> seconds = QV_LoopTime::parse(field->text());
    if (seconds) {
        // Rounded to the nearest frame: 1.5 s at 44100 Hz is frame 66150.
        const uint64_t frames = uint64_t(std::llround(*seconds * _practice->sampleRate()));
        if (field == _startField) {
            _practice->moveLoopStart(frames);
        } else if (field == _endField) {
            // An end typed with only A set completes the loop from A to that time; with no start
            // either, it is dropped.
            if (_practice->hasLoop())
                _practice->moveLoopEnd(frames);
            else if (_practice->hasLoopStart())
                _practice->setLoopFrames(_practice->loopStartFrame(), frames);
        } else {
            _practice->setLoopLengthFrames(frames);
        }
    }
    // Cleared before showTimes(), which skips a field that has the focus and is modified; after
    // Enter the focus is still here, and the typed text would stay.
    field->setModified(false);
    showTimes(); // what is in effect now, typed or not
}

void QV_LoopEditorPanel::refresh()
{
    showTimes();
    showSavedLoops();
}

// Rewrites the times, the two boxes and the Save button from the controller's state. It runs on
// each loopChanged, so it must not set off edits of its own.
void QV_LoopEditorPanel::showTimes()
{
    const double rate = _practice->sampleRate();
    auto show = [](QLineEdit* field, bool known, double seconds) {
        if (field->hasFocus() && field->isModified())
            return; // never under the user's typing
        field->setText(known ? QV_LoopTime::format(seconds) : QString());
    };
    const double start = double(_practice->loopStartFrame()) / rate, end = double(_practice->loopEndFrame()) / rate;
    // A start can stand alone while a loop is being marked; the end and the length stay blank
    // until there is a whole loop.
    show(_startField, _practice->hasLoopStart(), start);
    show(_endField, _practice->hasLoop(), end);
    show(_lengthField, _practice->hasLoop(), end - start);
    // Without the blocks, a lead-in of 1.25 s would be rounded to one decimal by its box and sent
    // back to the controller as if the user had changed it.
    const QSignalBlocker blockLeadIn(_leadIn), blockGap(_gap);
    _leadIn->setValue(_practice->leadInSeconds());
    _gap->setValue(_practice->gapSeconds());
    // Saving needs a whole loop and a song with a fingerprint.
    _saveButton->setEnabled(_practice->hasLoop() && !_practice->fingerprint().isEmpty());
}

// Rebuilds the list from scratch, with _showingSavedLoops set throughout so that the itemChanged
// handler ignores the changes made here.
void QV_LoopEditorPanel::showSavedLoops()
{
    _showingSavedLoops = true;
    // Read before clear(), which leaves no current row.
    const int current = _savedList->currentRow();
    _savedList->clear();
    const QList<QV_SavedLoop> loops = _practice->savedLoops();
    for (int i = 0; i < loops.size(); ++i) {
        auto* item = new QListWidgetItem(loops[i].name, _savedList);
        // List items are not editable by default, and renaming in place needs them to be.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setToolTip(tr("%1: %2 to %3 (key %4)")
                             .arg(loops[i].name, QV_LoopTime::format(loops[i].start), QV_LoopTime::format(loops[i].end))
                             .arg(i < 9 ? QString::number(i + 1) : QStringLiteral("-")));
    }
    // The row number is restored, not the loop that was on it; if the list has become too short,
    // nothing is selected.
    if (current >= 0 && current < _savedList->count())
        _savedList->setCurrentRow(current);
    _showingSavedLoops = false;
    showTimes();
}

// Only opens the editor in the list; the new name reaches the controller through itemChanged once
// the edit is done.
void QV_LoopEditorPanel::renameSelected()
{
    if (QListWidgetItem* item = _savedList->currentItem())
        _savedList->editItem(item);
}

// Moves the selected loop by `by` places, -1 for earlier and 1 for later. With nothing selected,
// or at either end of the list, it does nothing; there is no wrapping round.
void QV_LoopEditorPanel::moveSelected(int by)
{
    const int row = _savedList->currentRow();
    if (row < 0 || row + by < 0 || row + by >= _savedList->count())
        return;
    _practice->moveLoop(row, row + by);
    // The selection follows the loop, so repeated clicks carry the same one along; a rebuilt list
    // would restore the old row, where its neighbour now sits.
    _savedList->setCurrentRow(row + by);
}

// Does nothing without a selection, for which currentRow() gives -1.
void QV_LoopEditorPanel::deleteSelected()
{
    const int row = _savedList->currentRow();
    if (row >= 0)
        _practice->removeLoop(row);
}
