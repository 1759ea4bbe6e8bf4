#pragma once
// The decoded song: one float buffer per channel in the chain's format, and its length.
// The buffers and the length change only while the output is stopped; the render thread only
// reads them. totalFrames is atomic so the two threads never race on it even across a stop.
#include "platform/audio/QV_AudioFormat.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Channel buffers come from malloc, so the loader can grow them with realloc, which moves the
// pages of a large block instead of copying them.
struct QV_SampleBufferFree {
    void operator()(float* samples) const noexcept { std::free(samples); }
};
using QV_ChannelBuffer = std::unique_ptr<float[], QV_SampleBufferFree>;

struct QV_SampleStore {
    static constexpr int kMaxChannels = 6;
    static constexpr uint32_t kChunkFrames = 8192; // frames per read while decoding

    QV_AudioStreamBasicDescription audioBufferFormat = QV_AudioStreamBasicDescription::canonical();
    std::array<QV_ChannelBuffer, kMaxChannels> channelBuffers;
    uint64_t capacityFrames = 0;          // frames each buffer has room for
    std::atomic<uint64_t> totalFrames{0}; // frames decoded; 0 when no song is loaded
    QByteArray albumArtData;              // the embedded artwork's bytes, or empty

    uint32_t channelCount() const { return audioBufferFormat.mChannelsPerFrame; }
};
