/*
 * Shares the training of a loop between two threads: the engine's wrap hook drives _schedule,
 * which sets the engine's rate, while the code here changes the state and shows the progress. The
 * step is worked out from the repeats the schedule has counted; _shownStep only remembers what was
 * last shown. Speed changes made here are marked by _settingOwnSpeed, so that followSpeed() takes
 * the others as the user's. Starting and resuming set the speed first and let the schedule run
 * after it.
 */
#include "practice/QV_SpeedTrainer.h"

#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_RoutineSettings.h"
#include "practice/analysis/QV_AnalysisText.h"

#include <cmath>

namespace {
// The pointer must be the engine handed to setRateSetter() along with this function, as the cast
// cannot check it.
void setEngineRate(void* engine, float rate)
{
    static_cast<QV_AudioEngine*>(engine)->setPlaybackRate(rate); // an atomic store of the parameter
}
} // namespace

QV_SpeedTrainer::QV_SpeedTrainer(QV_AudioController* audio, QObject* parent) : QObject(parent), _audio(audio)
{
    _plan = QVRoutineSettings::readTrainerPlan().sanitised(QV_AudioController::kSpeedMinimum,
                                                           QV_AudioController::kSpeedMaximum);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    _schedule.setRateSetter(&setEngineRate, &engine);
    // Hooked up after the rate setter, so the first wrap to reach the schedule finds it in place.
    engine.setLoopWrapHook(&QV_TrainerSchedule::loopWrapped, &_schedule);
    connect(audio, &QV_AudioController::playingChanged, this, &QV_SpeedTrainer::followPlaying);
    connect(audio, &QV_AudioController::speedChanged, this, &QV_SpeedTrainer::followSpeed);
    connect(audio, &QV_AudioController::loopChanged, this, &QV_SpeedTrainer::followLoop);
    connect(audio, &QV_AudioController::currentTrackChanged, this, &QV_SpeedTrainer::stop);
    _watch.setInterval(QV_AudioController::kClockIntervalMs);
    connect(&_watch, &QTimer::timeout, this, &QV_SpeedTrainer::catchUp);
}

// The body runs before the members are destroyed, so the hook is gone while _schedule, which it
// points to, still exists.
QV_SpeedTrainer::~QV_SpeedTrainer()
{
    QV_AudioEngine::shared().setLoopWrapHook(nullptr, nullptr);
}

// A paused trainer also starts over and runs; if no loop is left, start() turns it off instead.
void QV_SpeedTrainer::setPlan(const QV_SpeedTrainerPlan& plan)
{
    _plan = plan.sanitised(QV_AudioController::kSpeedMinimum, QV_AudioController::kSpeedMaximum);
    QVRoutineSettings::writeTrainerPlan(_plan);
    if (_state != State::Off)
        start();
    else
        emit progressChanged();
}

uint64_t QV_SpeedTrainer::wraps() const
{
    return QV_AudioEngine::shared().loopWraps();
}

bool QV_SpeedTrainer::start()
{
    if (!_audio || !_audio->isLooping()) {
        stop();
        return false;
    }
    // Holds a schedule that may still be running from an earlier start, so that a wrap cannot step
    // the old plan over the new start speed.
    _schedule.pause(wraps());
    setSpeedOwn(_plan.startPercent);
    _schedule.start(_plan, wraps());
    _pausedByStop = false;
    _shownStep = 0;
    setState(State::Running);
    return true;
}

void QV_SpeedTrainer::stop()
{
    _schedule.pause(wraps());
    _pausedByStop = false;
    setState(State::Off);
}

// Remembers why it paused, since playing again lifts only a pause caused by stopping. A trainer
// already paused is left alone, so stopping after a change of speed by hand does not turn that
// into a pause that playing would lift.
void QV_SpeedTrainer::pause(bool byStop)
{
    if (_state != State::Running)
        return;
    _schedule.pause(wraps());
    _pausedByStop = byStop;
    setState(State::Paused);
}

void QV_SpeedTrainer::resume()
{
    if (_state != State::Paused)
        return;
    // The step's speed first: the audio thread steps from there once the schedule runs again.
    setSpeedOwn(stepPercent());
    _schedule.resume(wraps());
    _pausedByStop = false;
    _shownStep = step();
    setState(State::Running);
}

int QV_SpeedTrainer::step() const
{
    return _state == State::Off ? 0 : _plan.stepAfterRepeats(_schedule.repeatsPlayed(wraps()));
}

QString QV_SpeedTrainer::statusText() const
{
    if (_state == State::Off)
        return QString();
    // Steps count from 0 inside and from 1 in the text: step 2 of a five-step plan is shown as 3
    // of 5.
    const int now = step();
    const QString where = QVAnalysisText::trainerStatus(_plan.percentOfStep(now), _plan.targetPercent, now + 1,
                                                        _plan.stepCount());
    return _state == State::Paused ? tr("Paused: %1").arg(where) : where;
}

void QV_SpeedTrainer::setState(State state)
{
    const bool changed = state != _state;
    _state = state;
    if (state == State::Running)
        _watch.start();
    else
        _watch.stop();
    if (changed)
        emit stateChanged(state);
    // Sent even when the state is the same, because starting over while running puts the step back
    // to 0.
    emit progressChanged();
}

void QV_SpeedTrainer::followPlaying(bool playing)
{
    if (!playing)
        pause(/*byStop=*/true);
    else if (_state == State::Paused && _pausedByStop)
        resume();
}

// A speed the trainer did not set is the user's: the trainer leaves the speed to them.
void QV_SpeedTrainer::followSpeed(float percent)
{
    if (_settingOwnSpeed || _state != State::Running)
        return;
    // The tolerance absorbs the rounding of a percent to float: 82.3 comes back off by less than
    // 0.00001, which is no change by hand.
    if (std::fabs(double(percent) - stepPercent()) > 0.01)
        pause(/*byStop=*/false);
}

// Moving the loop's edges keeps the trainer going; only a loop that is gone stops it.
void QV_SpeedTrainer::followLoop()
{
    if (_state != State::Off && _audio && !_audio->isLooping())
        stop();
}

void QV_SpeedTrainer::catchUp()
{
    if (_state != State::Running || !_audio)
        return;
    const int now = step();
    if (now == _shownStep)
        return;
    _shownStep = now;
    _settingOwnSpeed = true;
    _audio->showEngineSpeed(); // the audio thread has set the rate already; only show it
    _settingOwnSpeed = false;
    emit progressChanged();
}

// The flag works because the signal reaches followSpeed() before the call returns; a queued
// connection would deliver it after the flag is cleared, and the trainer could pause itself.
void QV_SpeedTrainer::setSpeedOwn(double percent)
{
    if (!_audio)
        return;
    _settingOwnSpeed = true;
    _audio->setPlaybackSpeedPct(float(percent));
    _settingOwnSpeed = false;
}
