#pragma once
// The description of a stream of linear PCM audio, as the audio units and the file reader
// exchange it. The program's store and chain use 32-bit float, non-interleaved: one buffer per
// channel, so mBytesPerFrame is 4 (the bytes of one frame in one channel buffer).
#include <cstdint>

struct QV_AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    bool mIsFloat = false;
    bool mIsNonInterleaved = false;

    // The rate everything is decoded to and played at.
    static constexpr double kCanonicalSampleRate = 44100.0;

    // 44,100 Hz, two channels, 32-bit float, non-interleaved: the chain's canonical format.
    static constexpr QV_AudioStreamBasicDescription canonical(double rate = kCanonicalSampleRate, uint32_t channels = 2)
    {
        return {rate, 4, channels, 32, true, true};
    }

    bool operator==(const QV_AudioStreamBasicDescription&) const = default;
};
