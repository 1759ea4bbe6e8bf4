/*
 * Measures sample buffers without keeping state: pitch from zero crossings, level and peak, the
 * strength of one frequency, and where sound begins and ends. The tolerances at the end depend on
 * which sound server the environment names.
 */
#include "tone_analysis.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace qvtest {

double estimateFrequency(const float* samples, size_t count, double sampleRate)
{
    double first = -1, last = -1;
    size_t crossings = 0;
    for (size_t i = 1; i < count; ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double a = samples[i - 1], b = samples[i];
            // The crossing lies on the straight line between the two samples: from -0.1 to 0.3 it
            // is a quarter of a sample after i - 1. The divisor is above zero because a < 0 <= b.
            const double at = double(i - 1) + (-a) / (b - a);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2 || last <= first)
        return 0.0;
    // Crossings enclose one period fewer than their number: three of them spanning 882 samples at
    // 44,100 Hz give 2 * 44100 / 882 = 100 Hz.
    return double(crossings - 1) * sampleRate / (last - first);
}

double rmsLevel(const float* samples, size_t count)
{
    if (count == 0)
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

double peakLevel(const float* samples, size_t count)
{
    double peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, double(std::fabs(samples[i])));
    return peak;
}

double toneAmplitude(const float* samples, size_t count, double sampleRate, double frequency)
{
    // A single sample would make the window below divide by zero.
    if (count < 2)
        return 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count - 1));
        windowSum += hann;
        const double s = double(samples[i]) * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // Dividing by the window's sum undoes its weighting, and the 2 restores the half of a real
    // sine that lies at the negative frequency. Rounding can leave the power just below zero,
    // hence the max.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

std::vector<size_t> soundStarts(const std::vector<float>& samples, float level, size_t quiet)
{
    std::vector<size_t> starts;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t n = 0; n < samples.size(); ++n) {
        if (std::fabs(samples[n]) < level)
            continue;
        // With quiet = 3 and a loud sample at 10, one at 13 continues the sound and one at 14
        // starts a new one, after three quiet samples.
        if (!any || n - lastLoud > quiet)
            starts.push_back(n);
        any = true;
        lastLoud = n;
    }
    return starts;
}

SoundingSpan soundingSpan(const float* samples, size_t count, float threshold)
{
    SoundingSpan span{count, 0};
    for (size_t n = 0; n < count; ++n)
        if (std::abs(samples[n]) > threshold) {
            span.first = std::min(span.first, n);
            span.last = n;
        }
    return span;
}

bool recordingsKeepTheirRate()
{
    // An unset variable counts as PulseAudio.
    return qgetenv("QV_SOUND_SERVER") != "pipewire";
}

double recordedPitchTolerance()
{
    return recordingsKeepTheirRate() ? 0.001 : 0.05;
}

double recordedLevelTolerance()
{
    return recordingsKeepTheirRate() ? 0.04 : 0.12;
}

} // namespace qvtest
