#pragma once
// Sizing the store's channel buffers: how much memory the system can give, and growing or
// shrinking every buffer in place. A buffer is never doubled while it grows: realloc of a large
// block remaps its pages rather than copying them.
#include "audio/engine/QV_SampleStore.h"
#include "platform/audio/QV_Status.h"

#include <cstdint>

class QV_SampleMemory {
public:
    // Bytes the store may still take: most of what the system reports as available (and what the
    // process's memory control group still allows).
    static uint64_t availableBytes();
    // Tests only: pretend that only `bytes` are available (0 goes back to the real figure).
    static void setAvailableBytesForTesting(uint64_t bytes);

    // Frames a song of `channels` channels may have in the store: what its buffers hold and what the
    // memory available adds (under a test's limit, what the limit allows).
    static uint64_t framesThatFit(const QV_SampleStore& store, uint32_t channels);
    // The channels that have a buffer.
    static uint32_t channelsHeld(const QV_SampleStore& store);

    // Gives every one of the store's channels room for `frames` frames, keeping their contents up
    // to the smaller size. Growing beyond the available memory, or an allocation that fails, gives
    // QVStatus::outOfMemory; the buffers then still have at least their old room, and capacityFrames
    // says how much.
    static QV_Status resizeChannels(QV_SampleStore& store, uint32_t channels, uint64_t frames);
    // Releases every channel buffer.
    static void releaseChannels(QV_SampleStore& store);

private:
    static QV_Status resizeChannelsInPlace(QV_SampleStore& store, uint32_t channels, uint64_t frames);
};
