#pragma once
// How far a recorded waveform jumps from one sample to the next, against what a clean tone of its
// level and frequency can do: a click at a seam shows as a step far above the tone's own.
#include <cmath>
#include <cstddef>

namespace qvtest {

// The largest absolute difference between neighbouring samples of [from, to).
inline double largestStep(const float* samples, size_t from, size_t to)
{
    double largest = 0;
    for (size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, double(std::fabs(samples[i] - samples[i - 1])));
    return largest;
}

// The largest step a sine of this peak amplitude and frequency makes between two samples.
inline double toneStep(double amplitude, double frequency, double sampleRate)
{
    return 2.0 * amplitude * std::sin(3.14159265358979 * frequency / sampleRate);
}

} // namespace qvtest
