// The audio-thread half of the engine: the start of a render cycle and the render callback that
// copies frames out of the sample store. Nothing here allocates, locks or blocks.
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_LoopCrossfade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

void QV_AudioEngine::beginRenderCycle(void* context)
{
    auto* engine = static_cast<QV_AudioEngine*>(context);
    if (engine->_pendingFrame.load(std::memory_order_relaxed) == kNoPendingFrame)
        return;
    engine->_cycleSeek = engine->_pendingFrame.exchange(kNoPendingFrame, std::memory_order_acq_rel);
    if (engine->_cycleSeek == kNoPendingFrame)
        return;
    engine->requestUnitResets(); // taken by each unit as this cycle reaches it
    // A stretcher starting over is fed the song just before the position first, so its first
    // output is the position's own sound rather than a fade in from silence.
    if (QV_AudioUnit* timePitch = engine->_timePitchUnit.get()) {
        const uint64_t preroll = std::min<uint64_t>(timePitch->wantedPrerollFrames(), engine->_cycleSeek);
        timePitch->setPrerollFrames(uint32_t(preroll));
        engine->_cycleSeek -= preroll;
    }
}

void QV_AudioEngine::requestUnitResets()
{
    if (_outputUnit)
        _outputUnit->reset();
    if (_timePitchUnit)
        _timePitchUnit->reset();
    if (_practiceStage)
        _practiceStage->reset();
    if (_eqUnit)
        _eqUnit->reset();
}

static_assert(QV_AudioEngine::kLoopCrossfadeFrames == QV_LoopCrossfade::kFrames, "one seam for playback and export");

namespace {
void clearBuffers(QV_AudioBufferList* data, uint32_t frames)
{
    for (uint32_t i = 0; i < data->mNumberBuffers; ++i)
        std::memset(data->mBuffers[i].mData, 0, size_t(frames) * sizeof(float));
}
} // namespace

// Copies `count` frames of the song from `from` into the buffers at `offset`; what the store
// does not hold reads as silence, so nothing is ever read outside the buffers.
void QV_AudioEngine::renderSpan(uint64_t from, uint32_t count, uint32_t offset, QV_AudioBufferList* data)
{
    const uint64_t held = std::min({_store.totalFrames.load(std::memory_order_relaxed), _store.capacityFrames,
                                    _store.decodedUpTo.load(std::memory_order_acquire)});
    const uint64_t copied = from < held ? std::min<uint64_t>(count, held - from) : 0;
    const uint32_t buffers = std::min<uint32_t>(data->mNumberBuffers, QV_AudioBufferList::kMaxBuffers);
    for (uint32_t i = 0; i < buffers; ++i) {
        const float* channel = i < QV_SampleStore::kMaxChannels ? _store.channelBuffers[i].get() : nullptr;
        float* out = data->mBuffers[i].mData + offset;
        const uint64_t n = channel ? copied : 0;
        if (n)
            std::memcpy(out, channel + from, size_t(n) * sizeof(float));
        if (n < count)
            std::memset(out + n, 0, size_t(count - n) * sizeof(float));
    }
}

// Blends the audio a loop jump left into the first `count` frames just rendered at `offset`.
void QV_AudioEngine::blendOutgoing(uint32_t count, uint32_t offset, QV_AudioBufferList* data)
{
    const uint64_t held = std::min({_store.totalFrames.load(std::memory_order_relaxed), _store.capacityFrames,
                                    _store.decodedUpTo.load(std::memory_order_acquire)});
    const uint32_t n = std::min(count, _crossfadeLeft);
    const uint32_t firstStep = kLoopCrossfadeFrames - _crossfadeLeft;
    for (uint32_t i = 0; i < data->mNumberBuffers && i < QV_SampleStore::kMaxChannels; ++i) {
        const float* channel = _store.channelBuffers[i].get();
        float* out = data->mBuffers[i].mData + offset;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t step = firstStep + k;
            const uint64_t frame = _outgoingFrame + k;
            const float outgoing = channel && frame < held ? channel[frame] : 0.0f;
            out[k] = QV_LoopCrossfade::blend(out[k], outgoing, step);
        }
    }
    _outgoingFrame += n;
    _crossfadeLeft -= n;
}

// A wrap of the loop at `from`: the audio after the end fades out from there, and playback goes
// on lead-in frames before the start, after the gap's silence. Returns the new position.
uint64_t QV_AudioEngine::wrapLoop(uint64_t from, uint64_t loopStart)
{
    _outgoingFrame = from;
    _crossfadeLeft = kLoopCrossfadeFrames;
    _gapLeft = _loopGapFrames.load(std::memory_order_relaxed);
    _fadeInLeft = 0;
    _framesSinceWrap = 0;
    const uint64_t leadIn = _loopLeadInFrames.load(std::memory_order_relaxed);
    const uint64_t wraps = _loopWraps.fetch_add(1, std::memory_order_relaxed) + 1;
    if (LoopWrapHook hook = _loopWrapHook.load(std::memory_order_acquire))
        hook(_loopWrapHookContext.load(std::memory_order_relaxed), wraps);
    if (_practiceStage && _practiceStage->countsInBeforeRepeats())
        holdForCountIn();
    return loopStart > leadIn ? loopStart - leadIn : 0;
}

// After a gap the first frames of the new place rise from silence with the crossfade's curve.
void QV_AudioEngine::fadeIn(uint32_t count, uint32_t offset, QV_AudioBufferList* data)
{
    const uint32_t n = std::min(count, _fadeInLeft);
    const uint32_t firstStep = kLoopCrossfadeFrames - _fadeInLeft;
    for (uint32_t i = 0; i < std::min<uint32_t>(data->mNumberBuffers, QV_AudioBufferList::kMaxBuffers); ++i) {
        float* out = data->mBuffers[i].mData + offset;
        for (uint32_t k = 0; k < n; ++k)
            out[k] *= QV_LoopCrossfade::incomingGain(firstStep + k);
    }
    _fadeInLeft -= n;
}

void QV_AudioEngine::holdInSilence(QV_AudioEngine& engine, uint64_t frame, QV_AudioBufferList* data, uint32_t frames)
{
    clearBuffers(data, frames);
    engine._currentFrame.store(frame, std::memory_order_relaxed);
}

QV_Status QV_AudioEngine::renderFromBuffers(void* context, QV_AudioUnitRenderActionFlags* actionFlags,
                                            const QV_AudioTimeStamp* timeStamp, uint32_t busNumber,
                                            uint32_t frames, QV_AudioBufferList* data)
{
    // The engine comes as the callback's context: no lookup of a shared object on this thread.
    QV_AudioEngine& engine = *static_cast<QV_AudioEngine*>(context);
    uint64_t c = engine._cycleSeek;
    engine._cycleSeek = kNoPendingFrame;
    const bool seeked = c != kNoPendingFrame;
    if (seeked) {
        engine._crossfadeLeft = 0; // the units start over: nothing of the old place is blended in
        engine._framesSinceWrap = UINT64_MAX / 2;
    } else {
        c = engine._currentFrame.load(std::memory_order_relaxed);
    }
    for (uint32_t i = 0; i < data->mNumberBuffers; ++i)
        data->mBuffers[i].mDataByteSize = frames * uint32_t(sizeof(float));

    // End test: the last 2 x N frames are never played; the output stops after this cycle.
    const uint64_t total = engine._store.totalFrames.load(std::memory_order_relaxed);
    const uint64_t n = frames;
    if (c >= total || total - c <= 2 * n) {
        if (engine._outputUnit)
            engine._outputUnit->stop(); // from the render thread: marks stopped, never blocks
        engine._trackHasEnded.store(true, std::memory_order_relaxed);
        engine._currentFrame.store(total > 2 * n ? total - 2 * n : 0, std::memory_order_relaxed);
        engine._crossfadeLeft = 0;
        clearBuffers(data, frames);
        return QVStatus::noErr;
    }

    // The loop end is honoured to the frame: the call is rendered in spans that stop at it. A
    // call that starts at or past the end (a seek, or an end moved behind the position) goes to
    // the start first; right after a seek the units start over anyway, so plainly.
    const uint64_t loopStart = engine._loopStartFrame.load(std::memory_order_relaxed);
    const uint64_t loopEnd = engine._loopEndFrame.load(std::memory_order_relaxed);
    const bool looping = engine._isLooping.load(std::memory_order_relaxed) && isPlayableLoop(loopStart, loopEnd);
    if (seeked || !looping)
        engine._gapLeft = 0; // a seek, or the loop's end, ends a gap at once
    if (seeked)
        engine._fadeInLeft = 0;
    if (looping && c >= loopEnd)
        c = seeked ? loopStart : engine.wrapLoop(c, loopStart);

    // A song still decoding is never read where its decode has not arrived, nor while the decode
    // moves the buffers: the call plays silence and the position holds.
    if (!engine._store.beginReading()) {
        holdInSilence(engine, c, data, frames);
        return QVStatus::noErr;
    }
    if (c + n > engine._store.decodedUpTo.load(std::memory_order_acquire)) {
        engine._store.endReading();
        holdInSilence(engine, c, data, frames);
        return QVStatus::noErr;
    }

    for (uint32_t done = 0; done < frames;) {
        if (looping && c >= loopEnd)
            c = engine.wrapLoop(c, loopStart); // at the end itself
        uint32_t span = frames - done;
        if (engine._gapLeft) {
            // The gap between repeats: silence, into which the audio after the end fades out.
            span = uint32_t(std::min<uint64_t>(span, engine._gapLeft));
            for (uint32_t i = 0; i < std::min<uint32_t>(data->mNumberBuffers, QV_AudioBufferList::kMaxBuffers); ++i)
                std::memset(data->mBuffers[i].mData + done, 0, size_t(span) * sizeof(float));
            if (engine._crossfadeLeft)
                engine.blendOutgoing(span, done, data);
            engine._gapLeft -= span;
            engine._framesSinceWrap += span;
            if (!engine._gapLeft)
                engine._fadeInLeft = kLoopCrossfadeFrames;
            done += span;
            continue;
        }
        if (looping && c < loopEnd)
            span = uint32_t(std::min<uint64_t>(span, loopEnd - c));
        engine.renderSpan(c, span, done, data);
        if (engine._fadeInLeft)
            engine.fadeIn(span, done, data);
        if (engine._crossfadeLeft)
            engine.blendOutgoing(span, done, data);
        c += span;
        done += span;
        engine._framesSinceWrap += span;
    }
    engine._store.endReading();
    engine._currentFrame.store(c, std::memory_order_relaxed);
    return QVStatus::noErr;
}
