#pragma once
// The decoded song: one float buffer per channel in the chain's format, and its length.
//
// A long song plays while it is still decoding: decodedUpTo says how far the buffers hold decoded
// frames (kWhole once the decode has ended), and the render thread never reads at or past it.
// Meanwhile totalFrames is the file's stated length; at the end, the frames decoded. The decode
// may have to move the buffers (to grow them past a length that was stated short, or to give
// back unused room): it does so only while no render call reads them, and a render call that
// comes meanwhile plays silence instead of waiting. The render thread never blocks on either.
#include "platform/audio/QV_AudioFormat.h"

#include <QByteArray>

#include <array>
#include <thread>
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
    std::atomic<uint64_t> totalFrames{0};   // the song's length; 0 when no song is loaded
    static constexpr uint64_t kWhole = UINT64_MAX;
    std::atomic<uint64_t> decodedUpTo{kWhole}; // frames decoded so far while a decode runs
    QByteArray albumArtData;                // the embedded artwork's bytes, or empty

    uint32_t channelCount() const { return audioBufferFormat.mChannelsPerFrame; }

    // Render thread: true when the buffers may be read until endReading(); false while they move.
    bool beginReading() noexcept
    {
        _reading.store(true, std::memory_order_seq_cst);
        if (!_moving.load(std::memory_order_seq_cst))
            return true;
        _reading.store(false, std::memory_order_release);
        return false;
    }
    void endReading() noexcept { _reading.store(false, std::memory_order_release); }

    // Decoding thread: runs `move` (which may reallocate the buffers) while no render call reads.
    template <typename Move>
    auto whileNotRead(Move&& move)
    {
        _moving.store(true, std::memory_order_seq_cst);
        while (_reading.load(std::memory_order_seq_cst))
            std::this_thread::yield(); // a render call's copy is over within microseconds
        struct Done {
            std::atomic<bool>& moving;
            ~Done() { moving.store(false, std::memory_order_release); }
        } done{_moving};
        return move();
    }

private:
    std::atomic<bool> _reading{false};
    std::atomic<bool> _moving{false};
};
