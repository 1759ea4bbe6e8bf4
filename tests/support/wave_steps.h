#pragma once
// How far a recorded waveform jumps from one sample to the next, against what a clean tone of its
// level and frequency can do: a click at a seam shows as a step far above the tone's own.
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

} // namespace qvtest
