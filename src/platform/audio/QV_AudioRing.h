#pragma once
// A single-producer, single-consumer ring of interleaved stereo float frames, lock-free. The
// producer (the thread that renders the chain) writes whole slices; the consumer (the sound
// server's thread) reads what it needs. The producer may also mark everything written so far as
// stale: the consumer then skips it, so the next frames it reads are the first ones rendered
// after the mark (a seek heard without the audio rendered ahead of it).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

class QV_AudioRing {
public:
    static constexpr uint32_t kChannels = 2;

    // Capacity in frames, a multiple of the producer's slice so a slice never wraps.
    explicit QV_AudioRing(uint32_t capacityFrames)
        : _capacity(capacityFrames), _samples(new float[size_t(capacityFrames) * kChannels]())
    {
    }

    uint32_t capacity() const { return _capacity; }

    // Frames the consumer can still read (the stale ones not counted).
    uint32_t readable() const
    {
        const uint64_t written = _written.load(std::memory_order_acquire);
        const uint64_t from = std::max(_read.load(std::memory_order_acquire), _staleUpTo.load(std::memory_order_acquire));
        return written > from ? uint32_t(written - from) : 0;
    }

    // Producer: where the next `frames` go, or null when they do not fit whole.
    float* writeSlot(uint32_t frames)
    {
        const uint64_t written = _written.load(std::memory_order_relaxed);
        if (written - _read.load(std::memory_order_acquire) + frames > _capacity)
            return nullptr;
        const uint32_t at = uint32_t(written % _capacity);
        return at + frames <= _capacity ? _samples.get() + size_t(at) * kChannels : nullptr;
    }
    void commit(uint32_t frames) { _written.fetch_add(frames, std::memory_order_release); }
    // Producer: appends `frames` frames (null: silence) when they fit; keeps the producer's
    // slices whole only when `frames` is a multiple of them.
    bool write(const float* in, uint32_t frames)
    {
        const uint64_t written = _written.load(std::memory_order_relaxed);
        if (written - _read.load(std::memory_order_acquire) + frames > _capacity)
            return false;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t at = uint32_t((written + done) % _capacity);
            const uint32_t run = std::min(frames - done, _capacity - at);
            float* to = _samples.get() + size_t(at) * kChannels;
            if (in)
                std::memcpy(to, in + size_t(done) * kChannels, size_t(run) * kChannels * sizeof(float));
            else
                std::memset(to, 0, size_t(run) * kChannels * sizeof(float));
            done += run;
        }
        commit(frames);
        return true;
    }
    // Producer: the index (frames since the ring was made) of the next frame written.
    uint64_t writeIndex() const { return _written.load(std::memory_order_relaxed); }
    // Consumer: the index of the next frame read, past any stale ones.
    uint64_t readIndex() const
    {
        return std::max(_read.load(std::memory_order_relaxed), _staleUpTo.load(std::memory_order_acquire));
    }
    // The place in the ring of the frame with `index`.
    uint32_t slotOf(uint64_t index) const { return uint32_t(index % _capacity); }

    // Producer: everything written so far is skipped by the consumer.
    void markAllStale() { _staleUpTo.store(_written.load(std::memory_order_relaxed), std::memory_order_release); }

    // Consumer: copies up to `frames` into `out` (interleaved); returns how many.
    uint32_t read(float* out, uint32_t frames)
    {
        uint64_t read = _read.load(std::memory_order_relaxed);
        const uint64_t stale = _staleUpTo.load(std::memory_order_acquire);
        if (read < stale)
            read = stale;
        const uint64_t written = _written.load(std::memory_order_acquire);
        const uint32_t n = uint32_t(std::min<uint64_t>(frames, written - read));
        for (uint32_t done = 0; done < n;) {
            const uint32_t at = uint32_t((read + done) % _capacity);
            const uint32_t run = std::min(n - done, _capacity - at);
            std::memcpy(out + size_t(done) * kChannels, _samples.get() + size_t(at) * kChannels,
                        size_t(run) * kChannels * sizeof(float));
            done += run;
        }
        _read.store(read + n, std::memory_order_release);
        return n;
    }

private:
    const uint32_t _capacity;
    std::unique_ptr<float[]> _samples;
    std::atomic<uint64_t> _written{0};
    std::atomic<uint64_t> _read{0};
    std::atomic<uint64_t> _staleUpTo{0};
};
