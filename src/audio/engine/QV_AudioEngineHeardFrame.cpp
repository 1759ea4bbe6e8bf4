// The frame the user hears: the engine's current frame less what is in flight between the chain
// and the speaker, and the loop edits that must not wait for what is in flight.
#include "audio/engine/QV_AudioEngine.h"

#include <QDateTime>

#include <algorithm>

namespace {
// The longest a start or a seek holds the heard frame at its new position while the output has
// not yet played any of it (the output's ring and the server's buffer are well under this).
constexpr int64_t kHeardFloorLimitMs = 500;
// How far the heard frame may run past a new position, against the time since it was taken, and
// still count as playing from it (rather than audio from before it, still in flight).
constexpr double kHeardFloorSlackSeconds = 0.1;

int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

void QV_AudioEngine::holdHeardAt(uint64_t frame)
{
    _heardFloor = frame;
    _heardFloorSinceMs = nowMs();
    _lastHeard = frame;
}

uint64_t QV_AudioEngine::heardFrame() const
{
    if (!isRunning())
        return currentFrame();
    const uint64_t pending = _pendingFrame.load(std::memory_order_acquire);
    if (pending != kNoPendingFrame)
        return pending;
    const double heard = _outputUnit->heardSongFrame();
    if (_heardFloor != kNoPendingFrame) {
        const int64_t sinceMs = nowMs() - _heardFloorSinceMs;
        const double reach = double(_heardFloor) + (double(sinceMs) / 1000.0 + kHeardFloorSlackSeconds) *
                                                       std::max(0.0, double(playbackRate())) * _store.audioBufferFormat.mSampleRate;
        const bool fromFloor = heard >= double(_heardFloor) && heard <= reach;
        if (!fromFloor && sinceMs < kHeardFloorLimitMs)
            return _heardFloor;
        _heardFloor = kNoPendingFrame;
    }
    if (heard >= 0)
        _lastHeard = std::min<uint64_t>(uint64_t(heard), totalFrames());
    return _lastHeard;
}

int64_t QV_AudioEngine::heardSeconds() const
{
    const double rate = _store.audioBufferFormat.mSampleRate;
    return rate > 0 ? int64_t(double(heardFrame()) / rate) : 0;
}

double QV_AudioEngine::framesHeldInUnits(float* rate) const
{
    double held = 0;
    *rate = 1.0f;
    if (QV_AudioUnit* timePitch = _timePitchUnit.get()) {
        held += timePitch->heldInputFrames();
        if (timePitch->getParameter(kRateParameter, rate) != QVStatus::noErr || !(*rate > 0))
            *rate = 1.0f;
    }
    if (QV_AudioUnit* eq = _eqUnit.get())
        held += eq->heldInputFrames();
    return held;
}

void QV_AudioEngine::reportChainPosition(void* context, double* songFrame, double* songFramesPerFrame)
{
    auto* engine = static_cast<QV_AudioEngine*>(context);
    float rate = 1.0f;
    const double held = engine->framesHeldInUnits(&rate);
    *songFramesPerFrame = double(rate);

    // Back from the chain's frame by what the units hold; a loop wrap among those frames means
    // they came from before the loop's end.
    double back = held;
    double frame = double(engine->_currentFrame.load(std::memory_order_relaxed));
    const uint64_t loopStart = engine->_loopStartFrame.load(std::memory_order_relaxed);
    const uint64_t loopEnd = engine->_loopEndFrame.load(std::memory_order_relaxed);
    const bool looping = engine->_isLooping.load(std::memory_order_relaxed) && isPlayableLoop(loopStart, loopEnd);
    double sinceWrap = double(engine->_framesSinceWrap);
    for (int wraps = 0; looping && back > sinceWrap && wraps < 64; ++wraps) {
        back -= sinceWrap;
        frame = double(loopEnd);
        sinceWrap = double(loopEnd - loopStart);
    }
    *songFrame = std::max(0.0, frame - back);
}

void QV_AudioEngine::setLoopEndFrame(uint64_t frame)
{
    _loopEndFrame.store(frame, std::memory_order_relaxed);
    dropAheadIfPastLoopEnd();
}

void QV_AudioEngine::setIsLooping(bool looping)
{
    _isLooping.store(looping, std::memory_order_relaxed);
    if (looping)
        dropAheadIfPastLoopEnd();
}

// The chain has already rendered past a new loop end (B marked where it is heard always is):
// what it rendered ahead past B is dropped, so the wrap is heard now rather than after it.
void QV_AudioEngine::dropAheadIfPastLoopEnd()
{
    if (!isRunning() || !isLooping() || !isPlayableLoop(loopStartFrame(), loopEndFrame()))
        return;
    if (_currentFrame.load(std::memory_order_relaxed) >= loopEndFrame())
        _outputUnit->dropRenderedAheadAtNextCycle();
}
