/*
 * Lays a loop out as one straight run of samples: frames() gives its length and assemble() fills
 * it, both through clip(), so the memory allocated matches what is copied.
 */
#include "export/QV_LoopRepeats.h"

#include "audio/engine/QV_LoopCrossfade.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct Clipped {
    uint64_t leadInStart, start, end;
    int repeats;
};

Clipped clip(const QV_LoopRepeats& loop, uint64_t songFrames)
{
    // The end is limited first, the start to that end, then the lead-in to the start, so no
    // unsigned subtraction wraps: A at 1000 with a lead-in of 1500 gives leadInStart 0.
    const uint64_t end = std::min(loop.endFrame, songFrames);
    const uint64_t start = std::min(loop.startFrame, end);
    return {start - std::min(loop.leadInFrames, start), start, end, std::max(1, loop.repeats)};
}

} // namespace

uint64_t QV_LoopRepeats::frames(uint64_t songFrames) const
{
    const Clipped c = clip(*this, songFrames);
    return (c.start - c.leadInStart) + uint64_t(c.repeats) * (c.end - c.start);
}

bool QV_LoopRepeats::assemble(const QV_SampleStore& song, QV_SampleStore& out) const
{
    const uint64_t songFrames = song.totalFrames.load(std::memory_order_relaxed);
    const Clipped c = clip(*this, songFrames);
    const uint64_t total = frames(songFrames);
    const uint64_t loopLength = c.end - c.start;
    // A loop shorter than the crossfade limits the seam, keeping the blend inside the pass just
    // copied.
    const uint32_t seam = uint32_t(std::min<uint64_t>(QV_LoopCrossfade::kFrames, loopLength));
    out.audioBufferFormat = song.audioBufferFormat;
    for (uint32_t ch = 0; ch < song.channelCount(); ++ch) {
        // At least one sample is requested, since malloc(0) may return null and an empty result
        // would then look like a failure.
        auto* buffer = static_cast<float*>(std::malloc(size_t(std::max<uint64_t>(total, 1)) * sizeof(float)));
        if (!buffer)
            return false;
        out.channelBuffers[ch].reset(buffer);
        const float* from = song.channelBuffers[ch].get();
        float* to = buffer;
        std::memcpy(to, from + c.leadInStart, size_t(c.end - c.leadInStart) * sizeof(float));
        to += c.end - c.leadInStart;
        // Counts from 1 because the first pass was copied together with the lead-in.
        for (int repeat = 1; repeat < c.repeats; ++repeat, to += loopLength) {
            std::memcpy(to, from + c.start, size_t(loopLength) * sizeof(float));
            for (uint32_t step = 0; step < seam; ++step) {
                const uint64_t after = c.end + step;
                to[step] = QV_LoopCrossfade::blend(to[step], after < songFrames ? from[after] : 0.0f, step);
            }
        }
    }
    out.capacityFrames = total;
    out.totalFrames.store(total);
    out.decodedUpTo.store(QV_SampleStore::kWhole);
    return true;
}
