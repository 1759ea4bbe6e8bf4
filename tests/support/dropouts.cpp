#include "support/dropouts.h"

#include "support/tone_analysis.h"

#include <algorithm>
#include <cmath>

namespace qvtest {

std::vector<Dropout> findDropouts(const std::vector<float>& samples, double sampleRate, double frequency,
                                  double amplitude)
{
    std::vector<Dropout> found;
    const auto span = soundingSpan(samples.data(), samples.size(), float(amplitude / 2));
    if (span.first >= span.last)
        return found;
    // A tone is near zero only for a sample or two at each crossing; longer is a gap.
    const float quiet = float(amplitude * 0.02);
    const size_t gapSamples = size_t(sampleRate / 2000); // 0.5 ms
    // A clean sine obeys x[n] = 2 cos(w) x[n-1] - x[n-2]; a lost or repeated block breaks it by
    // about the tone's own amplitude, far above what the stretcher's slow changes leave.
    const double twoCos = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
    const double breakLevel = amplitude * 0.25;
    size_t quietRun = 0;
    size_t lastReported = 0;
    for (size_t n = span.first + 2; n <= span.last; ++n) {
        if (std::abs(samples[n]) < quiet) {
            if (++quietRun == gapSamples)
                found.push_back({n + 1 - gapSamples, 0});
            if (quietRun >= gapSamples) {
                found.back().length = quietRun;
                lastReported = n; // the break where the tone comes back is the same dropout
            }
            continue;
        }
        quietRun = 0;
        const double residual = samples[n] - twoCos * samples[n - 1] + samples[n - 2];
        if (std::abs(residual) > breakLevel && (found.empty() || n > lastReported + size_t(sampleRate / 100))) {
            found.push_back({n, 0});
            lastReported = n;
        }
    }
    return found;
}

double largestSweepJump(const std::vector<float>& samples, double sampleRate, double sweepStart, double sweepRate)
{
    const size_t window = size_t(sampleRate / 50);
    auto sounds = [&](size_t at) {
        return at + window <= samples.size() && rmsLevel(samples.data() + at, window / 2) >= 0.2 &&
               rmsLevel(samples.data() + at + window / 2, window / 2) >= 0.2;
    };
    std::vector<double> offsets;
    for (size_t at = window; at + 2 * window <= samples.size(); at += window) {
        // A window beside silence may hold the edge where the sound starts or stops, and with
        // it the ringing a resampling server adds to a hard edge: only windows inside the sound.
        if (!sounds(at - window) || !sounds(at) || !sounds(at + window))
            continue;
        const double frequency = estimateFrequency(samples.data() + at, window, sampleRate);
        offsets.push_back(double(at + window / 2) / sampleRate - (frequency - sweepStart) / sweepRate);
    }
    std::vector<double> smoothed;
    for (size_t i = 1; i + 1 < offsets.size(); ++i) {
        double three[3] = {offsets[i - 1], offsets[i], offsets[i + 1]};
        std::sort(three, three + 3);
        smoothed.push_back(three[1]);
    }
    double largest = 0;
    for (size_t i = 1; i < smoothed.size(); ++i)
        if (std::abs(smoothed[i] - smoothed[i - 1]) > std::abs(largest))
            largest = smoothed[i] - smoothed[i - 1];
    return largest;
}

} // namespace qvtest
