#include "audio/QV_AudioController.h"

#include "platform/notifications/QV_NotificationCenter.h"

#include <cmath>

// Placeholder engine state until the sample store and chain are wired in.
struct QV_AudioController::Engine {
    QV_AudioStreamBasicDescription format = QV_AudioStreamBasicDescription::canonical();
    uint64_t currentFrame = 0;
    uint64_t totalFrames = 0;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    bool looping = false;
    bool ended = false;
    bool running = false;
    float volume = 1.0f;
    float rate = 1.0f;
    float pitch = 0.0f;
    float bands[31] = {};
};

QV_AudioController::QV_AudioController(QObject* parent) : QObject(parent), _engine(std::make_unique<Engine>()) {}
QV_AudioController::~QV_AudioController() = default;

void QV_AudioController::setControls(const QV_TransportControls& controls) { _controls = controls; }
void QV_AudioController::awakeFromNib() {}

QV_Status QV_AudioController::loadTrackObject(const QV_Track& track)
{
    setIsRunning(false);
    _currentTrack = track;
    QV_NotificationCenter::defaultCenter().post(QVCurrentTrackChanged);
    return QVStatus::unspecified;
}

void QV_AudioController::emptyPlayer()
{
    setIsRunning(false);
    _currentTrack.reset();
    resetPlaybackSystem();
    QV_NotificationCenter::defaultCenter().post(QVCurrentTrackChanged);
}

void QV_AudioController::resetPlaybackSystem()
{
    setTrackHasEnded(false);
    setLoopEndFrame(0);
    setLoopStartFrame(0);
    setIsLooping(false);
    setLoopStartIsSet(false);
    setPlaybackSpeedPct(100);
    setPlaybackPitch(0);
}

void QV_AudioController::updateSettingsPopup() {}
QImage QV_AudioController::albumArtImage() const { return {}; }

float QV_AudioController::outputVolume() const { return _engine->volume; }
void QV_AudioController::setOutputVolume(float volume) { _engine->volume = volume; }
float QV_AudioController::eqLevelForIndex(uint32_t band) const { return band < 31 ? _engine->bands[band] : 0.0f; }
void QV_AudioController::setEqLevelForIndex(float decibels, uint32_t band)
{
    if (band < 31)
        _engine->bands[band] = decibels;
}

uint64_t QV_AudioController::currentFrame() const { return _engine->currentFrame; }
void QV_AudioController::setCurrentFrame(uint64_t frame) { _engine->currentFrame = frame; }
uint64_t QV_AudioController::totalFrames() const { return _engine->totalFrames; }
uint64_t QV_AudioController::loopStartFrame() const { return _engine->loopStart; }
void QV_AudioController::setLoopStartFrame(uint64_t frame) { _engine->loopStart = frame; }
uint64_t QV_AudioController::loopEndFrame() const { return _engine->loopEnd; }
void QV_AudioController::setLoopEndFrame(uint64_t frame) { _engine->loopEnd = frame; }
bool QV_AudioController::isLooping() const { return _engine->looping; }
void QV_AudioController::setIsLooping(bool looping) { _engine->looping = looping; }
bool QV_AudioController::trackHasEnded() const { return _engine->ended; }
void QV_AudioController::setTrackHasEnded(bool ended) { _engine->ended = ended; }
int64_t QV_AudioController::currentSeconds() const { return int64_t(double(currentFrame()) / _engine->format.mSampleRate); }
int64_t QV_AudioController::totalSeconds() const { return int64_t(double(totalFrames()) / _engine->format.mSampleRate); }
QV_AudioStreamBasicDescription QV_AudioController::audioBufferFormat() const { return _engine->format; }
bool QV_AudioController::isRunning() const { return _engine->running; }
void QV_AudioController::setIsRunning(bool running) { _engine->running = running; }

float QV_AudioController::playbackSpeedPct() const { return _engine->rate * 100.0f; }
void QV_AudioController::setPlaybackSpeedPct(float percent) { _engine->rate = percent / 100.0f; }
float QV_AudioController::playbackPitch() const { return float(int16_t(std::trunc(_engine->pitch))); }
void QV_AudioController::setPlaybackPitch(float cents) { _engine->pitch = cents; }

void QV_AudioController::playPauseButtonPressed()
{
    if (!_currentTrack)
        QV_NotificationCenter::defaultCenter().post(QVPlayPressedOnEmpty);
}
void QV_AudioController::saveSettings() {}
void QV_AudioController::removeSettings() {}
void QV_AudioController::speedButtonPressed(int) {}
void QV_AudioController::speedSliderMoved() {}
void QV_AudioController::speedTextChanged() {}
void QV_AudioController::pitchButtonPressed(int) {}
void QV_AudioController::pitchSliderMoved() {}
void QV_AudioController::pitchTextChanged() {}
void QV_AudioController::loopButtonPressed() {}
