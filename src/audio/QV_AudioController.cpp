#include "audio/QV_AudioController.h"

#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_FatalBuildFailure.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/images/QV_Images.h"
#include "platform/threads/QV_ThreadRules.h"
#include "settings/QV_SettingsController.h"

#include <QAction>

#include <algorithm>
#include <cmath>

namespace {
const QString outputVolumeKey = QStringLiteral("outputVolume");
const QString albumArtPlaceholder = QStringLiteral("QVAlbumArt");

QV_AudioEngine& engine() { return QV_AudioEngine::shared(); }

float clampedTo(float value, float lo, float hi) { return std::max(lo, std::min(value, hi)); }
} // namespace

QV_AudioController::QV_AudioController(QObject* parent) : QObject(parent)
{
    _buildStatus = QV_FatalBuildFailure::buildAudioChainOrTerminate();
    makeActions();
    _decodeWatch = new QTimer(this);
    _decodeWatch->setInterval(50);
    connect(_decodeWatch, &QTimer::timeout, this, &QV_AudioController::watchDecode);
    _clock.setInterval(kClockIntervalMs);
    connect(&_clock, &QTimer::timeout, this, &QV_AudioController::clockTick);
    engine().setSoundServerObserver([this](bool waiting) { followSoundServer(waiting); });
}

QV_AudioController::~QV_AudioController()
{
    engine().setSoundServerObserver({});
}

void QV_AudioController::makeActions()
{
    _actions = new QV_ActionCatalogue(this);
    QAction* playPause = _actions->add(QVActionName::playPause, tr("Play"));
    playPause->setCheckable(true);
    playPause->setToolTip(tr("Play or pause (Space)"));
    connect(playPause, &QAction::triggered, this, [this](bool checked) {
        showPlaying(checked);
        if (!_currentTrack) {
            emit playPressedOnEmpty();
            return;
        }
        setIsRunning(checked);
    });
    // The queue does what these two mean; they are here so that the catalogue is whole from
    // the start and the core can say when there is a song to skip from.
    _actions->add(QVActionName::nextSong, tr("Next Song"))->setEnabled(false);
    _actions->add(QVActionName::previousSong, tr("Previous Song"))->setEnabled(false);
    QAction* loop = _actions->add(QVActionName::loop, tr("Loop"));
    loop->setEnabled(false);
    connect(loop, &QAction::triggered, this, &QV_AudioController::advanceLoop);
    connect(_actions->add(QVActionName::setLoopStart, tr("Set Loop Start")), &QAction::triggered, this,
            &QV_AudioController::markLoopStart);
    connect(_actions->add(QVActionName::setLoopEnd, tr("Set Loop End")), &QAction::triggered, this,
            &QV_AudioController::markLoopEnd);
    connect(_actions->add(QVActionName::clearLoop, tr("Clear Loop")), &QAction::triggered, this,
            &QV_AudioController::clearLoop);
    connect(_actions->add(QVActionName::backToLoopStart, tr("Back to Loop Start")), &QAction::triggered, this,
            &QV_AudioController::goBackToLoopStart);

    using Step = QV_SteppedValue::Step;
    const struct {
        const char* name;
        const char* text;
        bool speed;
        Step step;
    } steps[] = {
        {QVActionName::speedDown, QT_TR_NOOP("Slower"), true, Step::Down},
        {QVActionName::speedReset, QT_TR_NOOP("Normal Speed"), true, Step::Reset},
        {QVActionName::speedUp, QT_TR_NOOP("Faster"), true, Step::Up},
        {QVActionName::pitchDown, QT_TR_NOOP("Pitch Down"), false, Step::Down},
        {QVActionName::pitchReset, QT_TR_NOOP("Normal Pitch"), false, Step::Reset},
        {QVActionName::pitchUp, QT_TR_NOOP("Pitch Up"), false, Step::Up},
    };
    for (const auto& command : steps) {
        QAction* made = _actions->add(command.name, tr(command.text));
        const Step step = command.step;
        if (command.speed)
            connect(made, &QAction::triggered, this, [this, step] { stepSpeed(step); });
        else
            connect(made, &QAction::triggered, this, [this, step] { stepPitch(step); });
    }
    connect(_actions->add(QVActionName::saveSettings, tr("Save Settings for This Song")), &QAction::triggered, this,
            &QV_AudioController::saveSettings);
    connect(_actions->add(QVActionName::removeSettings, tr("Remove Saved Settings")), &QAction::triggered, this,
            &QV_AudioController::removeSettings);
}

QAction* QV_AudioController::action(const char* name) const
{
    return _actions->action(QString::fromLatin1(name));
}

void QV_AudioController::completeSetup()
{
    QV_REQUIRE_MAIN_THREAD();
    // A stored 0 (or no stored value) means full volume. A value that cannot be a gain (from a
    // hand-edited file) is brought into 0..1 rather than handed to the output as it is.
    float stored = QV_UserDefaults::standardUserDefaults().floatForKey(outputVolumeKey);
    if (!std::isfinite(stored))
        stored = 0.0f;
    setOutputVolume(stored != 0.0f ? clampedTo(stored, 0.0f, 1.0f) : 1.0f);

    setLoadedActionsEnabled(false);
    updateSettingsPopup();
    resetPlaybackSystem();
    setIsRunning(false);
    emit shownTrackChanged();
}

// --- playback -----------------------------------------------------------------------------------

QV_Status QV_AudioController::loadTrackObject(const QV_Track& track, bool startPlaying)
{
    QV_REQUIRE_MAIN_THREAD();
    setIsRunning(false);
    _decodeWatch->stop();
    emit songWillChange();
    _currentTrack = track; // before anything can fail: the queue's error message names it

    const QV_Status status = decodeCurrentTrack();
    if (status == QVStatus::noErr) {
        showLoadedTrack(startPlaying);
        _decodeWatch->start(); // songDecoded() comes once the decode is done, after this returns
    }

    emit currentTrackChanged();
    emit transportStateChanged();
    return status;
}

QV_Status QV_AudioController::decodeCurrentTrack()
{
    if (!_currentTrack)
        return QVStatus::fileNotFound;
    const std::optional<QUrl> url = _currentTrack->fileURL();
    if (!url || !url->isLocalFile())
        return QVStatus::fileNotFound;
    return engine().loadFileIntoBuffers(QV_NativePath::fromFileURL(*url));
}

// The output is stopped here (the load stopped it): it is started once, and only when the
// player plays. Speed and pitch are written once each, the song's own or the defaults. The
// title and artwork are shown once the output has started: laying out the title took a third
// of a millisecond of the wait for the first sound, and nothing is drawn before this returns.
void QV_AudioController::showLoadedTrack(bool startPlaying)
{
    _shownTrack = _currentTrack;
    setLoadedActionsEnabled(true);
    resetLoop();
    applySpeedPitch(storedSettingsOfCurrentTrack());
    updateSettingsPopup();
    if (startPlaying)
        showPlaying(true);
    if (_playing)
        setIsRunning(true);
    emit shownTrackChanged();
}

QV_SpeedPitch QV_AudioController::storedSettingsOfCurrentTrack() const
{
    if (_currentTrack && _currentTrack->hasSettings() && _settings)
        return _settings->valuesForInode(_currentTrack->inode());
    return QV_SpeedPitch{100.0f, 0.0f};
}

// Speed first, then pitch. A stored value comes from a file and is kept inside the controls'
// ranges, so the unit never refuses it while the controls show it.
void QV_AudioController::applySpeedPitch(QV_SpeedPitch values)
{
    const float speed = std::isfinite(values.speed) ? values.speed : 100.0f;
    const float pitch = std::isfinite(values.pitch) ? values.pitch : 0.0f;
    setPlaybackSpeedPct(clampedSpeed(speed));
    setPlaybackPitch(clampedPitch(pitch));
}

bool QV_AudioController::loadSkippedDamage() const
{
    return engine().loadDamage().any();
}

bool QV_AudioController::isDecoding() const
{
    return engine().isDecoding();
}

// Looks a few times a second while a song decodes behind its playback (the decode's thread makes
// no Qt call), and stops once it is done.
void QV_AudioController::watchDecode()
{
    if (engine().isDecoding())
        return;
    _decodeWatch->stop();
    emit songDecoded();
}

void QV_AudioController::emptyPlayer()
{
    QV_REQUIRE_MAIN_THREAD();
    setIsRunning(false);
    _decodeWatch->stop();
    emit songWillChange();
    engine().releaseBuffers();
    _currentTrack.reset();
    _shownTrack.reset();
    setLoadedActionsEnabled(false);
    updateSettingsPopup();
    showPlaying(false);
    resetPlaybackSystem();
    emit shownTrackChanged();
    emit currentTrackChanged();
    emit transportStateChanged();
}

void QV_AudioController::resetPlaybackSystem()
{
    resetLoop();
    applySpeedPitch(QV_SpeedPitch{100.0f, 0.0f});
}

void QV_AudioController::resetLoop()
{
    setTrackHasEnded(false);
    setLoopEndFrame(0);
    setLoopStartFrame(0);
    setIsLooping(false);
    setLoopStartIsSet(false);
    setLoopState(LoopState::Off);
}

// The loop and the skips act on a loaded song only.
void QV_AudioController::setLoadedActionsEnabled(bool enabled)
{
    for (const char* name : {QVActionName::loop, QVActionName::setLoopStart, QVActionName::setLoopEnd,
                             QVActionName::clearLoop, QVActionName::backToLoopStart, QVActionName::nextSong,
                             QVActionName::previousSong})
        action(name)->setEnabled(enabled);
}

// --- playing or paused --------------------------------------------------------------------------

void QV_AudioController::showPlaying(bool playing)
{
    _playing = playing;
    // While the sound server does not answer nothing plays, whatever was chosen: the player
    // shows paused, and the choice is what happens when the server is back.
    const bool shown = playing && !engine().isWaitingForSoundServer();
    QAction* playPause = action(QVActionName::playPause);
    playPause->setChecked(shown);
    // The title says what choosing the command does now (the tray's menu shows it).
    playPause->setText(shown ? tr("Pause") : tr("Play"));
    emit playingChanged(shown);
}

void QV_AudioController::setPlaying(bool playing)
{
    QV_REQUIRE_MAIN_THREAD();
    showPlaying(playing);
    if (_currentTrack)
        setIsRunning(playing);
}

// While the sound server does not answer, nothing plays: the player shows paused; when the
// server is back the engine resumes what the user last chose, and the player shows that.
void QV_AudioController::followSoundServer(bool waiting)
{
    showPlaying(waiting ? _playing : engine().isRunning());
    if (engine().isRunning())
        followClock();
    emit soundServerWaitingChanged(waiting);
    emit transportStateChanged();
}

// --- per-song settings --------------------------------------------------------------------------

void QV_AudioController::saveSettings()
{
    QV_REQUIRE_MAIN_THREAD();
    if (!_currentTrack || !_settings)
        return;
    const QV_SpeedPitch values{playbackSpeedPct(), playbackPitch()};
    _currentTrack->setHasSettings(_settings->setValuesForInode(values, _currentTrack->inode()));
    updateSettingsPopup();
}

void QV_AudioController::removeSettings()
{
    QV_REQUIRE_MAIN_THREAD();
    if (!_currentTrack || !_settings)
        return;
    _currentTrack->setHasSettings(_settings->setValuesForInode(QV_SpeedPitch{100.0f, 0.0f}, _currentTrack->inode()));
    updateSettingsPopup();
}

void QV_AudioController::updateSettingsPopup()
{
    const bool hasSettings = _currentTrack && _currentTrack->hasSettings();
    _settingsMarkName = hasSettings ? QStringLiteral("SettingsButtonOn") : QStringLiteral("SettingsButtonOff");
    emit settingsMarkChanged();
}

void QV_AudioController::updateSettingsActions()
{
    action(QVActionName::saveSettings)->setEnabled(_currentTrack != nullptr);
    action(QVActionName::removeSettings)->setEnabled(_currentTrack && _currentTrack->hasSettings());
}

QImage QV_AudioController::albumArtImage() const
{
    const QByteArray& data = engine().albumArtData();
    if (!data.isEmpty()) {
        QImage picture;
        if (picture.loadFromData(data) && !picture.isNull())
            return picture;
    }
    return QV_Images::image(albumArtPlaceholder, QV_Images::naturalSize(albumArtPlaceholder), 1.0);
}

// --- volume and equalizer -----------------------------------------------------------------------

float QV_AudioController::outputVolume() const { return engine().outputVolume(); }

void QV_AudioController::setOutputVolume(float volume)
{
    QV_REQUIRE_MAIN_THREAD();
    engine().setOutputVolume(volume);
    QV_UserDefaults::standardUserDefaults().setFloatForKey(volume, outputVolumeKey);
    emit volumeChanged(volume);
    emit transportStateChanged();
}

float QV_AudioController::eqLevelForIndex(uint32_t band) const { return engine().eqBandLevel(band); }
void QV_AudioController::setEqLevelForIndex(float decibels, uint32_t band) { engine().setEqBandLevel(band, decibels); }

// --- engine state -------------------------------------------------------------------------------

uint64_t QV_AudioController::currentFrame() const { return engine().currentFrame(); }
uint64_t QV_AudioController::heardFrame() const { return engine().heardFrame(); }
int64_t QV_AudioController::heardSeconds() const { return engine().heardSeconds(); }
void QV_AudioController::setCurrentFrame(uint64_t frame)
{
    QV_REQUIRE_MAIN_THREAD();
    engine().setCurrentFrame(frame);
    _clockFrame = frame;
    emit positionJumped();
    emit transportStateChanged();
}
void QV_AudioController::seekToFrame(uint64_t frame)
{
    if (loopStartIsSet() && loopStartFrame() >= frame)
        setCurrentFrame(loopStartFrame());
    else
        setCurrentFrame(frame);
}
uint64_t QV_AudioController::totalFrames() const { return engine().totalFrames(); }
uint64_t QV_AudioController::loopStartFrame() const { return engine().loopStartFrame(); }
void QV_AudioController::setLoopStartFrame(uint64_t frame)
{
    engine().setLoopStartFrame(frame);
    emit transportStateChanged();
}
uint64_t QV_AudioController::loopEndFrame() const { return engine().loopEndFrame(); }
void QV_AudioController::setLoopEndFrame(uint64_t frame) { engine().setLoopEndFrame(frame); }
bool QV_AudioController::isLooping() const { return engine().isLooping(); }
void QV_AudioController::setIsLooping(bool looping)
{
    engine().setIsLooping(looping);
    emit transportStateChanged();
}
bool QV_AudioController::trackHasEnded() const { return engine().trackHasEnded(); }
void QV_AudioController::setTrackHasEnded(bool ended) { engine().setTrackHasEnded(ended); }
int64_t QV_AudioController::currentSeconds() const { return engine().currentSeconds(); }
int64_t QV_AudioController::totalSeconds() const { return engine().totalSeconds(); }
QV_AudioStreamBasicDescription QV_AudioController::audioBufferFormat() const { return engine().audioBufferFormat(); }
bool QV_AudioController::isRunning() const { return engine().isRunning(); }
void QV_AudioController::setIsRunning(bool running)
{
    QV_REQUIRE_MAIN_THREAD();
    engine().setIsRunning(running);
    if (running)
        followClock();
    emit transportStateChanged();
}

void QV_AudioController::setLoopStartIsSet(bool isSet)
{
    _loopStartIsSet = isSet;
    emit transportStateChanged();
}

// --- speed, pitch and loop ----------------------------------------------------------------------

float QV_AudioController::clampedSpeed(float percent) { return kSpeed.clamped(percent); }
float QV_AudioController::clampedPitch(float cents) { return kPitch.clamped(cents); }

float QV_AudioController::playbackSpeedPct() const { return engine().playbackRate() * 100.0f; }

void QV_AudioController::setPlaybackSpeedPct(float percent)
{
    QV_REQUIRE_MAIN_THREAD();
    engine().setPlaybackRate(percent / 100.0f);
    emit speedChanged(percent);
}

// Whole cents, truncated toward zero, as a 16-bit count.
float QV_AudioController::playbackPitch() const { return float(int16_t(engine().playbackPitch())); }

void QV_AudioController::setPlaybackPitch(float cents)
{
    QV_REQUIRE_MAIN_THREAD();
    engine().setPlaybackPitch(cents);
    emit pitchChanged(cents);
}

void QV_AudioController::stepSpeed(QV_SteppedValue::Step step)
{
    setPlaybackSpeedPct(kSpeed.stepped(playbackSpeedPct(), step));
}

void QV_AudioController::stepPitch(QV_SteppedValue::Step step)
{
    setPlaybackPitch(kPitch.stepped(playbackPitch(), step));
}

void QV_AudioController::setLoopState(LoopState state)
{
    _loopState = state;
    emit loopChanged();
}

void QV_AudioController::advanceLoop()
{
    QV_REQUIRE_MAIN_THREAD();
    switch (_loopState) {
    case LoopState::Off: markLoopStart(); break;
    case LoopState::StartMarked: markLoopEnd(); break;
    case LoopState::Looping: clearLoop(); break;
    }
}

uint64_t QV_AudioController::markedLoopEdge(uint64_t heardFrame) const
{
    return _loopEdgePlacer ? _loopEdgePlacer(heardFrame) : heardFrame;
}

void QV_AudioController::markLoopStart()
{
    QV_REQUIRE_MAIN_THREAD();
    setLoopStartFrame(markedLoopEdge(heardFrame())); // the beat the user clicked on is the one heard
    setIsLooping(false);
    setLoopStartIsSet(true);
    setLoopState(LoopState::StartMarked);
}

void QV_AudioController::markLoopEnd()
{
    QV_REQUIRE_MAIN_THREAD();
    if (!_loopStartIsSet)
        return; // no A to loop from
    const uint64_t heard = heardFrame();
    uint64_t end = markedLoopEdge(heard);
    if (!QV_AudioEngine::isPlayableLoop(loopStartFrame(), end))
        end = heard;
    if (!QV_AudioEngine::isPlayableLoop(loopStartFrame(), end)) {
        // An end at or before A, or too close after it to wrap smoothly: not a loop. What was
        // marked stays, so the next command can mark B again.
        setLoopState(_loopState);
        return;
    }
    setLoopEndFrame(end);
    setIsLooping(true);
    setLoopState(LoopState::Looping);
}

// The loop frames keep their values but no longer act.
void QV_AudioController::clearLoop()
{
    QV_REQUIRE_MAIN_THREAD();
    setIsLooping(false);
    setLoopStartIsSet(false);
    setLoopState(LoopState::Off);
}

// A plain seek (not seekToFrame): the lead-in lies before A on purpose.
void QV_AudioController::goBackToLoopStart()
{
    QV_REQUIRE_MAIN_THREAD();
    if (!_currentTrack || !_loopStartIsSet)
        return;
    const uint64_t start = loopStartFrame();
    const uint64_t leadIn = isLooping() ? engine().loopLeadInFrames() : 0;
    setCurrentFrame(start > leadIn ? start - leadIn : 0);
}

void QV_AudioController::setLoop(uint64_t startFrame, uint64_t endFrame)
{
    QV_REQUIRE_MAIN_THREAD();
    setLoopStartFrame(startFrame);
    setLoopEndFrame(endFrame);
    setLoopStartIsSet(true);
    setIsLooping(true);
    setLoopState(LoopState::Looping);
}

// --- the clock ----------------------------------------------------------------------------------

void QV_AudioController::followClock()
{
    _clockSawStopped = false;
    _clockFrame = currentFrame();
    if (!_clock.isActive())
        _clock.start();
}

void QV_AudioController::clockTick()
{
    if (trackHasEnded()) {
        // Nothing here clears the flag: loading the next song does. Until then every tick asks.
        emit trackEnded();
        emit transportStateChanged();
    } else {
        const uint64_t now = currentFrame();
        if (isRunning() && now < _clockFrame)
            emit positionJumped(); // a loop went back to its start
        _clockFrame = now;
    }
    // The engine stops the output itself at the end of a song and raises its flag just after:
    // a tick that sees the output stopped and no flag waits one more tick before it rests, so
    // the end of a song is never missed.
    const bool resting = !isRunning() && !trackHasEnded();
    if (resting && _clockSawStopped)
        _clock.stop();
    _clockSawStopped = resting;
}
