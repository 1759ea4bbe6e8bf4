/*
 * Estimates how far a recording lies from A440 and which major or minor key suits it best. Threads
 * collect spectral peaks from separate stretches of the signal, and the joined list serves both
 * answers. The tuning has to be worked out first, because the peaks are then sorted into twelve
 * pitch classes on a grid moved by it, and that chroma is compared with 24 rotated key profiles.
 */
#include "practice/analysis/QV_PitchAnalysis.h"

#include "practice/analysis/QV_Parts.h"
#include "practice/analysis/QV_SpectrumFrames.h"

#include <array>
#include <cmath>
#include <algorithm>

namespace {
// Samples at the quarter rate: from 44.1 kHz, a window lasts 0.74 s, with bins 1.35 Hz apart,
// against 3.6 Hz for a semitone at 60 Hz.
constexpr int kWindow = 8192, kHop = 4096;
constexpr double kLowestHz = 60, kHighestHz = 2500;
constexpr double kPeakFloor = 0.05;      // of the window's strongest peak (-26 dB)
constexpr double kSilentMagnitude = 1e-3; // a window whose strongest bin is below this is silent
constexpr int kFewestPeaks = 20;
constexpr double kPi = 3.14159265358979323846;

struct Peak {
    double hz;
    double strength;
};

// Krumhansl and Kessler's probe-tone ratings, tonic first.
constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Every spectral peak of the windows [first, end), its frequency interpolated on the log
// magnitudes.
void collectPeaks(const QV_MonoView& mono, double rate, size_t first, size_t end, std::vector<Peak>& peaks,
                  const std::atomic<bool>* stop)
{
    const double binHz = rate / kWindow;
    // The limits keep k - 1 and k + 1 inside the spectrum when neighbours are compared below.
    const size_t lo = std::max<size_t>(1, size_t(kLowestHz / binHz));
    const size_t hi = std::min(size_t(kHighestHz / binHz), size_t(kWindow / 2 - 1));
    QVSpectrumFrames::forEachFrame(mono, kWindow, kHop, first, end, [&](size_t, const float* mag) {
        float strongest = 0;
        for (size_t k = lo; k <= hi; ++k)
            strongest = std::max(strongest, mag[k]);
        // The peak floor is relative, so without this the faint noise of a silent window would
        // yield peaks as well.
        if (strongest < kSilentMagnitude)
            return;
        for (size_t k = lo; k <= hi; ++k) {
            // Strict on the left only, so two equal top bins count once, as the left one.
            if (!(mag[k] > mag[k - 1] && mag[k] >= mag[k + 1]) || mag[k] < kPeakFloor * strongest)
                continue;
            const double l = std::log(mag[k - 1] + 1e-12), c = std::log(mag[k]), r = std::log(mag[k + 1] + 1e-12);
            const double denom = l - 2 * c + r;
            // The top of a parabola through three points: logs 0, 1, 0.5 give -0.25 / -1.5, about
            // 0.17 of a bin towards the stronger neighbour.
            const double offset = denom < 0 ? 0.5 * (l - r) / denom : 0.0;
            peaks.push_back({(double(k) + offset) * binHz, mag[k]});
        }
    }, stop);
}

std::vector<Peak> spectralPeaks(const QV_MonoView& mono, double rate, int threads, const std::atomic<bool>* stop)
{
    const size_t windows = mono.size() / kHop;
    // One list per part, so the threads need no lock, and joining them in part order does not
    // depend on which finishes first.
    std::vector<std::vector<Peak>> parts(size_t(std::max(1, threads)));
    QVParts::runInParts(threads, [&](int part) {
        collectPeaks(mono, rate, QVParts::partStart(windows, part, threads), QVParts::partStart(windows, part + 1, threads),
                     parts[size_t(part)], stop);
    });
    std::vector<Peak> peaks;
    for (const auto& part : parts)
        peaks.insert(peaks.end(), part.begin(), part.end());
    return peaks;
}

double centsFromA440(double hz) { return 1200.0 * std::log2(hz / 440.0); }

// A circular mean: 100 cents make a full turn, so whole semitones drop out and stronger peaks pull
// harder. Peaks at +49 and -49 cents rightly give 50 cents off, where a plain average would give
// 0. The result lies within 50 cents either way.
double tuningOf(const std::vector<Peak>& peaks)
{
    double x = 0, y = 0;
    for (const Peak& p : peaks) {
        const double angle = 2 * kPi * centsFromA440(p.hz) / 100.0;
        x += p.strength * std::cos(angle);
        y += p.strength * std::sin(angle);
    }
    return std::atan2(y, x) / (2 * kPi) * 100.0;
}

// Pearson correlation, from -1 to 1, with the chroma turned so that the tonic meets the profile's
// first entry: for tonic 9 (A), i = 3 reads C. A flat chroma gives 0.
double correlation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic)
{
    double mc = 0, mp = 0;
    for (int i = 0; i < 12; ++i) {
        mc += chroma[size_t(i)] / 12;
        mp += profile[size_t(i)] / 12;
    }
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < 12; ++i) {
        const double a = chroma[size_t((tonic + i) % 12)] - mc, b = profile[size_t(i)] - mp;
        sxy += a * b;
        sxx += a * a;
        syy += b * b;
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}
} // namespace

QV_PitchResult analysePitch(const std::vector<float>& quarterRateMono, double quarterRate, int threads,
                            const std::atomic<bool>* stop)
{
    QV_PitchResult result;
    const std::vector<Peak> peaks = spectralPeaks(QV_MonoView(quarterRateMono), quarterRate, threads, stop);
    // Checked after collecting, since a stopped run leaves only part of the peaks.
    if (int(peaks.size()) < kFewestPeaks || (stop && stop->load(std::memory_order_relaxed)))
        return result;
    result.tuningFound = true;
    result.tuningCents = tuningOf(peaks);

    // Pitch classes on the song's own grid: C is 0, and A440 moved by the tuning is 9.
    std::array<double, 12> chroma{};
    for (const Peak& p : peaks) {
        const double semitones = (centsFromA440(p.hz) - result.tuningCents) / 100.0;
        // The second % 12 is for negative remainders: 220 Hz in tune is -12 semitones, -12 + 9 =
        // -3, which becomes 9, an A.
        const long pitchClass = ((std::lround(semitones) + 9) % 12 + 12) % 12;
        // The root keeps a few loud peaks from ruling the chroma: 100 times the strength counts 10
        // times.
        chroma[size_t(pitchClass)] += std::sqrt(p.strength);
    }
    // Below any correlation, so the first candidate is taken; on a tie the earlier one stays.
    double best = -2;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : {false, true}) {
            const double r = correlation(chroma, minor ? kMinorProfile : kMajorProfile, tonic);
            if (r > best) {
                best = r;
                result.keyTonic = tonic;
                result.keyIsMinor = minor;
            }
        }
    // The tonic and mode are filled in even when the match is too weak, so they count only with
    // keyFound set.
    result.keyFound = best > 0.3;
    return result;
}
