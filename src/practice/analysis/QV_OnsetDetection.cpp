#include "practice/analysis/QV_OnsetDetection.h"

#include "practice/analysis/QV_Parts.h"
#include "practice/analysis/QV_SpectrumFrames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
// The time the first value of the function stands for (value h then stands for h hops later),
// measured on click tracks: a sudden start peaks the flux of the first window that holds it well
// past the window's taper.
constexpr double kFirstValueSeconds = 0.0032;
// The bands whose flux is weighed alike: the kick's, the voices' and instruments', the cymbals'.
constexpr std::array<double, 4> kBandEdgesHz = {0, 200, 2000, 1e9};
constexpr size_t kBands = kBandEdgesHz.size() - 1;
// An onset is a peak of the normalised function this many deviations above its surroundings,
// the highest within 40 ms.
constexpr double kOnsetThreshold = 1.5;
constexpr double kOnsetSpacingSeconds = 0.04;

using PerBand = std::array<std::vector<float>, kBands>;

// log(1 + 100 m), the compression of a magnitude, to about 1e-4: the natural logarithm taken
// from the float's exponent and a short polynomial for its mantissa, since the exact logarithm of
// every bin of every hop costs more than the FFT itself.
inline float compressed(float magnitude)
{
    const float x = 1.0f + 100.0f * magnitude;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000; // the mantissa as a float in [1, 2)
    float m;
    std::memcpy(&m, &bits, sizeof m);
    // log2(m) on [1, 2): a least-squares polynomial, off by less than 5e-6.
    const float t = m - 1.0f;
    const float log2m =
        t * (1.4425170f + t * (-0.7178973f + t * (0.4568887f + t * (-0.2773529f + t * (0.1219020f - t * 0.0260618f)))));
    return (float(exponent) + log2m) * 0.69314718f;
}

// The rise of log-compressed magnitudes, summed per band, for hops [first, end).
void bandFlux(const QV_MonoView& mono, double rate, size_t first, size_t end, PerBand& perBand,
              const std::atomic<bool>* stop)
{
    const size_t bins = size_t(QV_OnsetDetection::kWindow / 2 + 1);
    std::array<size_t, kBands + 1> edges{};
    for (size_t b = 0; b <= kBands; ++b)
        edges[b] = std::min(bins, size_t(kBandEdgesHz[b] / (rate / QV_OnsetDetection::kWindow)));
    std::vector<float> previous(bins, 0.0f), level(bins, 0.0f);
    const size_t start = first > 0 ? first - 1 : 0; // one hop before, for the first rise
    QVSpectrumFrames::forEachFrame(mono, QV_OnsetDetection::kWindow, QV_OnsetDetection::kHop, start, end,
                                   [&](size_t h, const float* magnitudes) {
                                       for (size_t k = 0; k < bins; ++k)
                                           level[k] = compressed(magnitudes[k]);
                                       if (h >= first)
                                           for (size_t b = 0; b < kBands; ++b) {
                                               float rise = 0;
                                               for (size_t k = edges[b]; k < edges[b + 1]; ++k)
                                                   rise += std::max(0.0f, level[k] - previous[k]);
                                               perBand[b][h] = rise;
                                           }
                                       previous.swap(level);
                                   },
                                   stop);
}

// Each band scaled by its own spread over the song, then summed: so a kick drum, whose energy
// lies in a few low bins, counts as much as a snare that lights up the whole top of the spectrum.
std::vector<float> weighBands(const PerBand& perBand, size_t hops)
{
    std::vector<float> strength(hops, 0.0f);
    for (const auto& band : perBand) {
        double sum = 0, sq = 0;
        for (float v : band) {
            sum += v;
            sq += double(v) * v;
        }
        const double mean = hops ? sum / double(hops) : 0;
        const double spread = hops ? std::sqrt(std::max(0.0, sq / double(hops) - mean * mean)) : 0;
        if (spread > 1e-6)
            for (size_t h = 0; h < hops; ++h)
                strength[h] += float(band[h] / spread);
    }
    return strength;
}

// The function with its slow swell taken away (a one-second moving mean), negative parts cut,
// scaled to unit standard deviation: what remains is where things start.
std::vector<double> normalise(const std::vector<float>& strength, double hopSeconds)
{
    const size_t n = strength.size();
    const long half = std::max(1L, long(std::lround(0.5 / hopSeconds)));
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + strength[i];
    std::vector<double> e(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const size_t lo = size_t(std::max(0L, long(i) - half)), hi = std::min(n, i + size_t(half) + 1);
        e[i] = std::max(0.0, strength[i] - (prefix[hi] - prefix[lo]) / double(hi - lo));
    }
    double sq = 0;
    for (double v : e)
        sq += v * v;
    const double sd = n ? std::sqrt(sq / double(n)) : 0;
    if (sd > 0)
        for (double& v : e)
            v /= sd;
    return e;
}

std::vector<double> pickOnsets(const QV_OnsetDetection& d)
{
    const std::vector<double>& e = d.normalised;
    const long spacing = std::max(1L, long(kOnsetSpacingSeconds / d.hopSeconds));
    std::vector<double> onsets;
    for (long h = 1; h + 1 < long(e.size()); ++h) {
        if (e[size_t(h)] < kOnsetThreshold)
            continue;
        bool highest = true;
        for (long j = std::max(0L, h - spacing); j <= std::min(long(e.size()) - 1, h + spacing) && highest; ++j)
            highest = j == h || e[size_t(j)] < e[size_t(h)] || (e[size_t(j)] == e[size_t(h)] && j > h);
        if (!highest)
            continue;
        const double l = e[size_t(h - 1)], c = e[size_t(h)], r = e[size_t(h + 1)];
        const double denom = l - 2 * c + r;
        onsets.push_back(d.secondsOfValue(double(h) + (denom < 0 ? 0.5 * (l - r) / denom : 0.0)));
    }
    return onsets;
}
} // namespace

QV_OnsetDetection detectOnsets(const QV_MonoView& mono, double sampleRate, int threads, const std::atomic<bool>* stop)
{
    QV_OnsetDetection result;
    const int hop = QV_OnsetDetection::kHop;
    result.hopSeconds = hop / sampleRate;
    result.firstValueSeconds = kFirstValueSeconds;
    const size_t hops = mono.size() / size_t(hop);
    PerBand perBand;
    for (auto& band : perBand)
        band.assign(hops, 0.0f);
    const int parts = std::clamp(threads, 1, 16);
    QVParts::runInParts(parts, [&](int p) {
        bandFlux(mono, sampleRate, QVParts::partStart(hops, p, parts), QVParts::partStart(hops, p + 1, parts), perBand, stop);
    });
    result.strength = weighBands(perBand, hops);
    result.normalised = normalise(result.strength, result.hopSeconds);
    result.onsetSeconds = pickOnsets(result);
    return result;
}
