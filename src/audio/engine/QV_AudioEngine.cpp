#include "audio/engine/QV_AudioEngine.h"

#include "audio/engine/QV_SampleLoader.h"

QV_AudioEngine& QV_AudioEngine::shared()
{
    static QV_AudioEngine engine;
    return engine;
}

QV_AudioEngine::QV_AudioEngine() = default;

QV_Status QV_AudioEngine::loadFileIntoBuffers(const QString& path)
{
    bool storeReplaced = false;
    QV_Status status = qvLoadFileIntoStore(_store, path, &storeReplaced);
    _loadDamage = status == QVStatus::noErr ? qvLastLoadReport().damage : QV_DecodeDamage{};
    if (status == QVStatus::noErr || storeReplaced)
        setCurrentFrame(0);
    return status;
}

void QV_AudioEngine::releaseBuffers()
{
    qvReleaseStore(_store);
    _loadDamage = {};
    setCurrentFrame(0);
}

uint64_t QV_AudioEngine::currentFrame() const
{
    // A seek not yet taken by the audio thread is the position the next cycle plays from.
    uint64_t pending = _pendingFrame.load(std::memory_order_acquire);
    if (pending != kNoPendingFrame)
        return pending;
    return _currentFrame.load(std::memory_order_relaxed);
}

void QV_AudioEngine::setCurrentFrame(uint64_t frame)
{
    // The frame is only handed over: the render cycle that takes it resets the output,
    // time-pitch and equalizer units first, on the audio thread, so the seek wins over the
    // render thread's own store of its advanced position.
    if (frame == kNoPendingFrame)
        frame = kNoPendingFrame - 1;
    _pendingFrame.store(frame, std::memory_order_release);
}

int64_t QV_AudioEngine::currentSeconds() const
{
    const double rate = _store.audioBufferFormat.mSampleRate;
    return rate > 0 ? int64_t(double(currentFrame()) / rate) : 0;
}

int64_t QV_AudioEngine::totalSeconds() const
{
    const double rate = _store.audioBufferFormat.mSampleRate;
    return rate > 0 ? int64_t(double(totalFrames()) / rate) : 0;
}

bool QV_AudioEngine::isRunning() const
{
    return _outputUnit && _outputUnit->isRunning();
}

void QV_AudioEngine::setIsRunning(bool running)
{
    if (!_outputUnit)
        return;
    if (running)
        _outputUnit->start();
    else
        _outputUnit->stop();
}

static float readParameter(const QV_AudioUnit* unit, QV_AudioUnitParameterID id)
{
    float value = 0.0f;
    if (!unit || unit->getParameter(id, &value) != QVStatus::noErr)
        return 0.0f;
    return value;
}

static void writeParameter(QV_AudioUnit* unit, QV_AudioUnitParameterID id, float value)
{
    if (unit)
        unit->setParameter(id, value);
}

float QV_AudioEngine::outputVolume() const { return readParameter(_outputUnit.get(), kVolumeParameter); }
void QV_AudioEngine::setOutputVolume(float gain) { writeParameter(_outputUnit.get(), kVolumeParameter, gain); }
float QV_AudioEngine::playbackRate() const { return readParameter(_timePitchUnit.get(), kRateParameter); }
void QV_AudioEngine::setPlaybackRate(float rate) { writeParameter(_timePitchUnit.get(), kRateParameter, rate); }
float QV_AudioEngine::playbackPitch() const { return readParameter(_timePitchUnit.get(), kPitchParameter); }
void QV_AudioEngine::setPlaybackPitch(float cents) { writeParameter(_timePitchUnit.get(), kPitchParameter, cents); }
float QV_AudioEngine::eqBandLevel(uint32_t bandNumber) const { return readParameter(_eqUnit.get(), bandNumber); }
void QV_AudioEngine::setEqBandLevel(uint32_t bandNumber, float decibels) { writeParameter(_eqUnit.get(), bandNumber, decibels); }
