#pragma once
// How far a recorded waveform jumps from one sample to the next, against what a clean tone of its
// level and frequency can do: a click at a seam shows as a step far above the tone's own.
#include "support/tone_analysis.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qvtest {

// The largest absolute difference between neighbouring samples of [from, to), leaving out the
// edges of dropouts (16 or more samples of silence in a row, and 64 samples either side): a
// sound server that ran dry is not a seam in the audio, and is counted elsewhere.
inline double largestStep(const float* samples, size_t from, size_t to)
{
    constexpr size_t kSilentRun = 16, kMargin = 64;
    std::vector<bool> skip(to > from ? to - from : 0, false);
    for (size_t i = from; i < to;) {
        size_t end = i;
        while (end < to && std::fabs(samples[end]) < 1e-4f)
            ++end;
        if (end - i >= kSilentRun)
            for (size_t k = (i - from > kMargin ? i - kMargin : from); k < std::min(to, end + kMargin); ++k)
                skip[k - from] = true;
        i = end > i ? end : i + 1;
    }
    double largest = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (!skip[i - from] && !skip[i - 1 - from])
            largest = std::max(largest, double(std::fabs(samples[i] - samples[i - 1])));
    return largest;
}

// The largest step a sine of this peak amplitude and frequency makes between two samples.
inline double toneStep(double amplitude, double frequency, double sampleRate)
{
    return 2.0 * amplitude * std::sin(3.14159265358979 * frequency / sampleRate);
}

// A recording of a loop over a steady tone of `frequency`, each pass `passFrames` long: the
// largest step of each pass against the tone's own largest step at the recorded level. The first
// half second through the stretcher (where a busy machine makes the server run dry, which is
// not a seam) and the stop are left out. A seam that clicks does so on every pass, a block lost
// once by a loaded server or recorder does not: `typical` is the median pass, `worst` the worst.
struct LoopWrapSteps {
    double typical = 0;
    double worst = 0;
    size_t passes = 0;
};

inline LoopWrapSteps loopWrapSteps(const std::vector<float>& recorded, size_t passFrames, double frequency, double sampleRate)
{
    LoopWrapSteps steps;
    const SoundingSpan span = soundingSpan(recorded.data(), recorded.size(), 0.05f);
    const size_t lead = size_t(0.6 * sampleRate), tail = size_t(0.1 * sampleRate);
    if (span.first + lead + tail + passFrames > span.last)
        return steps;
    const size_t from = span.first + lead, to = span.last - tail;
    const double amplitude = std::sqrt(2.0) * rmsLevel(recorded.data() + from, to - from);
    std::vector<double> ratios;
    for (size_t at = from; at + passFrames <= to; at += passFrames)
        ratios.push_back(largestStep(recorded.data(), at, at + passFrames) / toneStep(amplitude, frequency, sampleRate));
    std::sort(ratios.begin(), ratios.end());
    steps.passes = ratios.size();
    steps.typical = ratios[ratios.size() / 2];
    steps.worst = ratios.back();
    return steps;
}

} // namespace qvtest
