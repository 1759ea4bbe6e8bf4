#include "audio/engine/QV_AudioEngine.h"

#include "audio/engine/QV_SampleLoader.h"
#include "platform/threads/QV_ThreadRules.h"

#include <system_error>

QV_AudioEngine& QV_AudioEngine::shared()
{
    static QV_AudioEngine engine;
    return engine;
}

namespace {

// What a song must have decoded before loadFileIntoBuffers returns: enough that playback never
// catches up with the decode (which runs many times faster than real time).
constexpr double kStartSeconds = 1.0;
// Shorter songs decode whole before they play: that takes a few milliseconds, and a song that is
// all there from the start is simpler for everything that comes after.
constexpr double kPlayWhileDecodingFromSeconds = 60.0;

} // namespace

QV_AudioEngine::QV_AudioEngine() = default;

QV_AudioEngine::~QV_AudioEngine()
{
    finishDecode();
}

QV_Status QV_AudioEngine::loadFileIntoBuffers(const QV_NativePath& path)
{
    QV_REQUIRE_MAIN_THREAD();
    QV_REQUIRE_OUTPUT_STOPPED(!isRunning());
    finishDecode(); // the decode before writes into the store: it stops first
    auto decode = std::make_unique<QV_SongDecode>(_store);
    QV_Status status = decode->open(path);
    if (status != QVStatus::noErr)
        return status; // the store is as it was
    _decode = std::move(decode);
    bool started = false;
    const double rate = _store.audioBufferFormat.mSampleRate;
    if (_decode->canPlayWhileDecoding() && double(_store.totalFrames.load()) >= kPlayWhileDecodingFromSeconds * rate) {
        try {
            _decodeThread = std::thread([decoding = _decode.get()] { decoding->run(); });
            started = true;
        } catch (const std::system_error&) { // no thread to be had: decode here
        }
    }
    if (started) {
        _decode->waitUntilDecoded(uint64_t(kStartSeconds * rate));
        if (_decode->finished())
            status = _decode->status();
    } else {
        status = _decode->run();
    }
    setCurrentFrame(0);
    return status;
}

bool QV_AudioEngine::isDecoding() const
{
    return _decode && !_decode->finished();
}

QV_DecodeDamage QV_AudioEngine::loadDamage() const
{
    if (!_decode || !_decode->finished() || _decode->status() != QVStatus::noErr)
        return {};
    return _decode->report().damage;
}

// Cancels a decode still running and waits for its thread: what it decoded stays as the song.
void QV_AudioEngine::finishDecode()
{
    if (!_decodeThread.joinable())
        return;
    _decode->cancel();
    _decodeThread.join();
}

void QV_AudioEngine::releaseBuffers()
{
    QV_REQUIRE_MAIN_THREAD();
    QV_REQUIRE_OUTPUT_STOPPED(!isRunning());
    finishDecode();
    _decode.reset();
    qvReleaseStore(_store);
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
    if (isRunning())
        holdHeardAt(frame);
    // Stopped, the output may hold audio rendered ahead from the old place; running, the cycle
    // that takes the seek drops it.
    if (_outputUnit && !_outputUnit->isRunning())
        _outputUnit->dropBufferedAudio();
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
    if (_waitingForServer)
        _runWhenServerIsBack = running;
    if (!_outputUnit || _waitingForServer)
        return;
    if (running) {
        if (!_outputUnit->isRunning())
            holdHeardAt(currentFrame());
        _outputUnit->start();
        return;
    }
    if (!_outputUnit->isRunning()) {
        _outputUnit->stop();
        return;
    }
    // The output drops what it rendered ahead and what the server holds: played again, the song
    // goes on from the frame that was being heard, not from what the chain had reached.
    const uint64_t heard = heardFrame();
    _outputUnit->stop();
    if (!trackHasEnded())
        setCurrentFrame(heard);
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
