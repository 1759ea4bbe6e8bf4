/*
 * Renders the chain on the caller's own thread, with a gate deciding whether a pull yields audio
 * or silence. start() succeeds only after initialize() and opens the gate, stop() closes it, and
 * each pull enters it around the inherited render().
 */
#include "platform/audio/QV_OfflineOutputUnit.h"

#include <cstring>

QV_Status QV_OfflineOutputUnit::initialize()
{
    _initialized = true;
    return QVStatus::noErr;
}

QV_Status QV_OfflineOutputUnit::start()
{
    if (!_initialized)
        return QV_AudioUnitStatus::uninitialized;
    _gate.open();
    return QVStatus::noErr;
}

QV_Status QV_OfflineOutputUnit::stop()
{
    _gate.close();
    return QVStatus::noErr;
}

bool QV_OfflineOutputUnit::isRunning() const
{
    return _gate.isOpen();
}

bool QV_OfflineOutputUnit::pull(uint32_t frames, QV_AudioBufferList* data)
{
    bool rendered = false;
    // A slice above kMaximumFramesPerSlice is refused like a pull while stopped: silence, and the
    // sample clock stays put.
    if (_gate.enter() && frames <= kMaximumFramesPerSlice) {
        QV_AudioUnitRenderActionFlags flags = 0;
        QV_AudioTimeStamp stamp{double(_sampleTime.load(std::memory_order_relaxed))};
        rendered = render(&flags, &stamp, frames, data) == QVStatus::noErr;
        // The clock moves on even when render() fails: after a pull of 512 frames at 0, the next
        // is stamped 512.
        _sampleTime.fetch_add(frames, std::memory_order_relaxed);
    }
    // leave() pairs with enter() even when enter() returned false.
    _gate.leave();
    if (!rendered)
        for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
            std::memset(data->mBuffers[b].mData, 0, size_t(frames) * sizeof(float));
    return rendered;
}

bool QV_OfflineOutputUnit::pull(uint32_t frames, float* left, float* right)
{
    QV_AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, uint32_t(frames * sizeof(float)), left};
    list.mBuffers[1] = {1, uint32_t(frames * sizeof(float)), right};
    return pull(frames, &list);
}
