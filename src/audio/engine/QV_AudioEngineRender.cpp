// The audio-thread half of the engine: the start of a render cycle and the render callback that
// copies frames out of the sample store. Nothing here allocates, locks or blocks.
#include "audio/engine/QV_AudioEngine.h"

#include <algorithm>
#include <cstring>

void QV_AudioEngine::beginRenderCycle(void* context)
{
    auto* engine = static_cast<QV_AudioEngine*>(context);
    if (engine->_pendingFrame.load(std::memory_order_relaxed) == kNoPendingFrame)
        return;
    engine->_cycleSeek = engine->_pendingFrame.exchange(kNoPendingFrame, std::memory_order_acq_rel);
    if (engine->_cycleSeek != kNoPendingFrame)
        engine->requestUnitResets(); // taken by each unit as this cycle reaches it
}

void QV_AudioEngine::requestUnitResets()
{
    if (_outputUnit)
        _outputUnit->reset();
    if (_timePitchUnit)
        _timePitchUnit->reset();
    if (_eqUnit)
        _eqUnit->reset();
}

static void clearBuffers(QV_AudioBufferList* data, uint32_t frames)
{
    for (uint32_t i = 0; i < data->mNumberBuffers; ++i)
        std::memset(data->mBuffers[i].mData, 0, size_t(frames) * sizeof(float));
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
    QV_AudioEngine& engine = shared();
    uint64_t c = engine._cycleSeek;
    engine._cycleSeek = kNoPendingFrame;
    if (c == kNoPendingFrame)
        c = engine._currentFrame.load(std::memory_order_relaxed);

    // End test: the last 2 x N frames are never played; the output stops after this cycle.
    const uint64_t total = engine._store.totalFrames.load(std::memory_order_relaxed);
    const uint64_t n = frames;
    if (c >= total || total - c <= 2 * n) {
        if (engine._outputUnit)
            engine._outputUnit->stop(); // from the render thread: marks stopped, never blocks
        engine._trackHasEnded.store(true, std::memory_order_relaxed);
        engine._currentFrame.store(total > 2 * n ? total - 2 * n : 0, std::memory_order_relaxed);
        clearBuffers(data, frames);
        return QVStatus::noErr;
    }

    // Loop test, once per call, before copying.
    if (engine._isLooping.load(std::memory_order_relaxed) &&
        c >= engine._loopEndFrame.load(std::memory_order_relaxed))
        c = engine._loopStartFrame.load(std::memory_order_relaxed);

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

    // Copy what the buffers hold from c; a loop start set past the song reads as silence, so
    // nothing is ever read outside the buffers.
    const uint64_t held = std::min<uint64_t>(total, engine._store.capacityFrames);
    const uint64_t copied = c < held ? std::min<uint64_t>(n, held - c) : 0;
    for (uint32_t i = 0; i < data->mNumberBuffers && i < QV_SampleStore::kMaxChannels; ++i) {
        const float* channel = engine._store.channelBuffers[i].get();
        float* out = data->mBuffers[i].mData;
        data->mBuffers[i].mDataByteSize = frames * uint32_t(sizeof(float));
        const uint64_t count = channel ? copied : 0;
        if (count)
            std::memcpy(out, channel + c, size_t(count) * sizeof(float));
        if (count < n)
            std::memset(out + count, 0, size_t(n - count) * sizeof(float));
    }
    engine._store.endReading();
    engine._currentFrame.store(c + n, std::memory_order_relaxed);
    return QVStatus::noErr;
}
