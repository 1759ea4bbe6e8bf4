/*
 * Builds a panel with two lines of controls and keeps them in step with a speed trainer, a
 * count-in and the song's analysis. An edit in a field goes through applyPlan() or applyCountIn(),
 * which read the fields and hand the trainer or the count-in a full set of values. Changes come
 * back by signal to the show methods, which write the values into the fields again. The _showing
 * flag separates the two directions, so that filling the fields does not count as an edit. The
 * commands are actions that buttons and keys share, so checking or disabling the action updates
 * its button too.
 */
#include "practice/editor/QV_RoutinesPanel.h"

#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_AudioController.h"
#include "audio/QV_DefaultShortcuts.h"
#include "practice/QV_CountIn.h"
#include "practice/QV_PracticeController.h"
#include "practice/QV_SpeedTrainer.h"
#include "practice/analysis/QV_AnalysisText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The box and the field inside it, where the focus goes, carry the name.
void nameSpinBox(QAbstractSpinBox* box, const QString& name)
{
    box->setAccessibleName(name);
    // The line edit is a child the spin box makes for itself, so it is looked up by type.
    if (auto* field = box->findChild<QLineEdit*>())
        field->setAccessibleName(name);
}

// Spans the full speed range of the audio controller; a caller that needs other limits sets its
// own range afterwards, as the step box does.
QDoubleSpinBox* percentBox(const QString& name, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(QV_AudioController::kSpeedMinimum, QV_AudioController::kSpeedMaximum);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" %"));
    nameSpinBox(box, name);
    box->setKeyboardTracking(false); // the plan changes once a value is in, not at each digit
    return box;
}

QToolButton* buttonFor(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // The button takes its text, checked and enabled state from the action, so the show methods
    // change the action and leave the button alone.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

QV_RoutinesPanel::QV_RoutinesPanel(QV_SpeedTrainer* trainer, QV_CountIn* countIn, QV_PracticeController* practice,
                                   QWidget* parent)
    : QWidget(parent), _trainer(trainer), _countIn(countIn), _practice(practice)
{
    setAccessibleName(tr("Practice routines"));
    // tap() is given the milliseconds since this point, so the clock has to run before the first
    // tap.
    _tapClock.start();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(2);
    // Both lines are built before the connections and the first show calls below, which use the
    // widgets and actions made here.
    column->addWidget(buildTrainerLine());
    column->addWidget(buildCountInLine());

    connect(trainer, &QV_SpeedTrainer::progressChanged, this, &QV_RoutinesPanel::showTrainer);
    connect(countIn, &QV_CountIn::changed, this, &QV_RoutinesPanel::showCountIn);
    if (QV_AudioController* audio = practice->audio())
        connect(audio, &QV_AudioController::speedChanged, this, &QV_RoutinesPanel::showCountIn);
    // A new analysis concerns both lines: whether Tune to A440 can be used, and the tempo the
    // count-in shows.
    connect(practice, &QV_PracticeController::analysisChanged, this, &QV_RoutinesPanel::showTuning);
    connect(practice, &QV_PracticeController::analysisChanged, this, &QV_RoutinesPanel::showCountIn);
    // The signals report later changes, so the present state is filled in once by hand.
    showTrainer();
    showCountIn();
    showTuning();
}

// Looks where command() put the action: in the catalogue when there is an audio controller, else
// among the panel's children by object name. The callers here check the result for null.
QAction* QV_RoutinesPanel::action(const char* name) const
{
    QV_AudioController* audio = _practice ? _practice->audio() : nullptr;
    return audio ? audio->actions()->action(QString::fromLatin1(name)) : findChild<QAction*>(QString::fromLatin1(name));
}

// A command of the playback core's catalogue (its default key comes with it), carried by the
// panel too so its key works in any window that holds the panel.
QAction* QV_RoutinesPanel::command(const char* name, const QString& text, bool checkable)
{
    QV_AudioController* audio = _practice ? _practice->audio() : nullptr;
    QAction* made = audio ? audio->actions()->add(name, text) : new QAction(text, this);
    // Without a catalogue the action needs its object name for action() to find it, and its
    // default key is set here.
    if (!audio) {
        made->setObjectName(QString::fromLatin1(name));
        made->setShortcut(qvDefaultShortcutFor(made->objectName()));
    }
    // setChecked() does nothing on an action that is not checkable, so the two toggles need this
    // before their state is first shown.
    made->setCheckable(checkable);
    made->setShortcutContext(Qt::WindowShortcut);
    addAction(made);
    return made;
}

QWidget* QV_RoutinesPanel::buildTrainerLine()
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QAction* toggle = command(QVRoutineAction::toggleTrainer, tr("Speed Trainer"), true);
    // Uses triggered, which setChecked() does not emit, so showTrainer() can correct the check
    // mark without starting or stopping the trainer.
    connect(toggle, &QAction::triggered, this, &QV_RoutinesPanel::toggleTrainer);
    row->addWidget(buttonFor(toggle, line));

    _start = percentBox(tr("Trainer start speed"), line);
    _step = percentBox(tr("Trainer step"), line);
    // A step is a difference of speeds, not a speed: it goes from half a percent up to the width
    // of the whole speed range.
    _step->setRange(0.5, QV_AudioController::kSpeedMaximum - QV_AudioController::kSpeedMinimum);
    _repeats = new QSpinBox(line);
    _repeats->setRange(1, 100);
    nameSpinBox(_repeats, tr("Repeats per step"));
    _repeats->setKeyboardTracking(false);
    _target = percentBox(tr("Trainer target speed"), line);
    _atTarget = new QComboBox(line);
    // The order matters: applyPlan() and showTrainer() take index 1 to mean starting again at the
    // target.
    _atTarget->addItems({tr("then hold"), tr("then start again")});
    _atTarget->setAccessibleName(tr("At the target"));
    const auto labelled = [line, row](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, line);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field);
    };
    labelled(tr("from"), _start);
    labelled(tr("by"), _step);
    labelled(tr("every"), _repeats);
    row->addWidget(new QLabel(tr("repeats, to"), line));
    row->addWidget(_target);
    row->addWidget(_atTarget);
    // Connected after the ranges and items are set, since those calls can emit changes themselves:
    // setRange(1, 100) moves the repeats from 0 to 1, and addItems() moves the index from -1 to 0.
    // An applyPlan() run that early would use fields not yet made.
    for (QDoubleSpinBox* box : {_start, _step, _target})
        connect(box, &QDoubleSpinBox::valueChanged, this, &QV_RoutinesPanel::applyPlan);
    connect(_repeats, &QSpinBox::valueChanged, this, &QV_RoutinesPanel::applyPlan);
    connect(_atTarget, &QComboBox::currentIndexChanged, this, &QV_RoutinesPanel::applyPlan);

    _resume = new QPushButton(tr("Resume"), line);
    connect(_resume, &QPushButton::clicked, _trainer, &QV_SpeedTrainer::resume);
    row->addWidget(_resume);
    _trainerStatus = new QLabel(line);
    _trainerStatus->setAccessibleName(tr("Speed trainer"));
    row->addWidget(_trainerStatus, 1);
    return line;
}

QWidget* QV_RoutinesPanel::buildCountInLine()
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QAction* toggle = command(QVRoutineAction::toggleCountIn, tr("Count-In"), true);
    connect(toggle, &QAction::triggered, _countIn, &QV_CountIn::setOn);
    row->addWidget(buttonFor(toggle, line));

    _clicks = new QSpinBox(line);
    _clicks->setRange(QV_CountInSettings::kMinimumClicks, QV_CountInSettings::kMaximumClicks);
    _clicks->setSuffix(tr(" clicks"));
    nameSpinBox(_clicks, tr("Count-in clicks"));
    _clicks->setKeyboardTracking(false);
    row->addWidget(_clicks);
    auto* volumeLabel = new QLabel(tr("volume"), line);
    _volume = new QSlider(Qt::Horizontal, line);
    _volume->setRange(0, 100);
    _volume->setMaximumWidth(120);
    _volume->setAccessibleName(tr("Count-in volume"));
    volumeLabel->setBuddy(_volume);
    row->addWidget(volumeLabel);
    row->addWidget(_volume);
    _eachRepeat = new QCheckBox(tr("before each repeat"), line);
    row->addWidget(_eachRepeat);
    // As with the trainer's fields, these connections wait until all three widgets exist, because
    // applyCountIn() reads them together.
    connect(_clicks, &QSpinBox::valueChanged, this, &QV_RoutinesPanel::applyCountIn);
    connect(_volume, &QSlider::valueChanged, this, &QV_RoutinesPanel::applyCountIn);
    connect(_eachRepeat, &QCheckBox::toggled, this, &QV_RoutinesPanel::applyCountIn);

    QAction* tap = command(QVRoutineAction::tapTempo, tr("Tap Tempo"), false);
    // Passes a running time, not an interval; the count-in gets one reading for each tap.
    connect(tap, &QAction::triggered, this, [this] { _countIn->tap(double(_tapClock.elapsed())); });
    row->addWidget(buttonFor(tap, line));
    auto* songTempo = new QPushButton(tr("Song Tempo"), line);
    songTempo->setToolTip(tr("Count in at the song's own tempo again"));
    connect(songTempo, &QPushButton::clicked, _countIn, &QV_CountIn::useSongTempo);
    row->addWidget(songTempo);
    _countInTempo = new QLabel(line);
    _countInTempo->setAccessibleName(tr("Count-in tempo"));
    row->addWidget(_countInTempo, 1);

    QAction* tune = command(QVRoutineAction::tuneToA440, tr("Tune to A440"), false);
    connect(tune, &QAction::triggered, this, &QV_RoutinesPanel::tuneToA440);
    row->addWidget(buttonFor(tune, line));
    return line;
}

void QV_RoutinesPanel::applyPlan()
{
    // While showTrainer() sets the fields one by one, each can emit valueChanged. Without this
    // check the first would send the trainer a plan mixed from new and old values.
    if (_showing || !_trainer)
        return;
    QV_SpeedTrainerPlan plan;
    plan.startPercent = _start->value();
    plan.stepPercent = _step->value();
    plan.repeatsPerStep = _repeats->value();
    plan.targetPercent = _target->value();
    plan.restartAtTarget = _atTarget->currentIndex() == 1;
    _trainer->setPlan(plan);
}

void QV_RoutinesPanel::applyCountIn()
{
    if (_showing || !_countIn)
        return;
    // Starts from the current settings, so that those without a field here, such as on, keep their
    // values.
    QV_CountInSettings s = _countIn->settings();
    s.clicks = _clicks->value();
    s.volume = _volume->value() / 100.0;
    s.beforeEachRepeat = _eachRepeat->isChecked();
    _countIn->setSettings(s);
}

// By the time this runs the click has already flipped the action's check mark, and on is the new
// state.
void QV_RoutinesPanel::toggleTrainer(bool on)
{
    _noLoopHint = false;
    if (!on)
        _trainer->stop();
    else if (!_trainer->start())
        _noLoopHint = true; // it trains on a loop: there is none
    // Called directly so that the hint appears and the check mark returns to the trainer's real
    // state even if a failed start sends no signal.
    showTrainer();
}

void QV_RoutinesPanel::tuneToA440()
{
    const QV_SongAnalysis* analysis = _practice ? _practice->songAnalysis() : nullptr;
    QV_AudioController* audio = _practice ? _practice->audio() : nullptr;
    // Without a tuning offset or an audio controller there is nothing to work out or to set, and
    // the pitch stays as it is.
    if (!analysis || !analysis->tuningFound || !audio)
        return;
    // From the whole semitones of the shift playing now, so a second press changes nothing.
    const double semitones = 100.0 * std::round(audio->playbackPitch() / 100.0);
    // Both values are in cents. A pitch of 186 gives 1.86, rounds to 2 and goes in as 200, so an
    // earlier correction of less than half a semitone is dropped before the new one is worked out.
    audio->setPlaybackPitch(QV_AudioController::clampedPitch(
        float(QVAnalysisText::pitchTunedToA440(semitones, analysis->tuningCents))));
}

void QV_RoutinesPanel::showTrainer()
{
    const QV_SpeedTrainerPlan plan = _trainer->plan();
    // Set before the first field and cleared after the last, as each setter may call applyPlan()
    // at once.
    _showing = true;
    _start->setValue(plan.startPercent);
    _step->setValue(plan.stepPercent);
    _repeats->setValue(plan.repeatsPerStep);
    _target->setValue(plan.targetPercent);
    _atTarget->setCurrentIndex(plan.restartAtTarget ? 1 : 0);
    _showing = false;
    const QV_SpeedTrainer::State state = _trainer->state();
    // The toggle stays checked for a paused trainer, since any state but Off counts as on.
    if (QAction* toggle = action(QVRoutineAction::toggleTrainer))
        toggle->setChecked(state != QV_SpeedTrainer::State::Off);
    // A running or paused trainer makes the hint out of date. It has to go before the status text
    // is chosen below.
    if (state != QV_SpeedTrainer::State::Off)
        _noLoopHint = false;
    _resume->setVisible(state == QV_SpeedTrainer::State::Paused);
    _trainerStatus->setText(_noLoopHint ? tr("Set a loop to train on") : _trainer->statusText());
}

void QV_RoutinesPanel::showCountIn()
{
    const QV_CountInSettings s = _countIn->settings();
    _showing = true;
    _clicks->setValue(s.clicks);
    // Rounds rather than truncates: 0.29 * 100 comes out just under 29 in double arithmetic, and a
    // plain cast would move the slider to 28.
    _volume->setValue(int(std::lround(s.volume * 100)));
    _eachRepeat->setChecked(s.beforeEachRepeat);
    _showing = false;
    if (QAction* toggle = action(QVRoutineAction::toggleCountIn))
        toggle->setChecked(s.on);
    // The text is read again on each call, which is why speed and analysis changes lead here
    // although they alter none of the fields.
    _countInTempo->setText(_countIn->tempoText());
}

void QV_RoutinesPanel::showTuning()
{
    const QV_SongAnalysis* analysis = _practice ? _practice->songAnalysis() : nullptr;
    // Disabling the action also turns off its key. With no song analysis, or one that found no
    // tuning, the command is unavailable.
    if (QAction* tune = action(QVRoutineAction::tuneToA440))
        tune->setEnabled(analysis && analysis->tuningFound);
}
