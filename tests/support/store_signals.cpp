/*
 * Writes a function of time into both channels of a sample store, and makes the tones that serve
 * as such functions.
 */
#include "support/store_signals.h"

#include <cmath>
#include <cstdlib>

namespace qvtest {

void fillStoreWith(QV_SampleStore& store, double seconds, const std::function<float(double seconds)>& signal)
{
    const uint64_t frames = uint64_t(seconds * 44100.0);
    for (int ch = 0; ch < 2; ++ch)
        store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
    for (uint64_t n = 0; n < frames; ++n)
        store.channelBuffers[0][n] = store.channelBuffers[1][n] = signal(double(n) / 44100.0);
    // The frame counts are set after the samples are written.
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
}

std::function<float(double)> steadyTone(double frequency)
{
    return [frequency](double t) { return 0.5f * float(std::sin(2.0 * M_PI * frequency * t)); };
}

std::function<float(double)> risingTone(double start, double rate)
{
    // The phase is the integral of start + rate * t, hence the half: from 200 Hz at 100 Hz per
    // second, the tone is at 500 Hz after 3 s.
    return [start, rate](double t) { return 0.5f * float(std::sin(2.0 * M_PI * (start * t + rate * t * t / 2))); };
}

} // namespace qvtest
