#include "practice/analysis/QV_MonoSignal.h"

#include "practice/analysis/QV_Parts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// A windowed-sinc low-pass for the 4:1 decimation: cut-off at 0.11 of the input rate (4.9 kHz at
// 44.1 kHz), Blackman window; 47 taps keep what folds back below -60 dB within the pitch range.
constexpr int kTaps = 47;
const std::array<float, kTaps> kLowPass = [] {
    std::array<float, kTaps> taps{};
    const double cutoff = 0.11, pi = 3.14159265358979323846;
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double x = i - (kTaps - 1) / 2.0;
        const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * x) / (pi * x);
        const double w = 0.42 - 0.5 * std::cos(2 * pi * i / (kTaps - 1)) + 0.08 * std::cos(4 * pi * i / (kTaps - 1));
        taps[size_t(i)] = float(sinc * w);
        sum += sinc * w;
    }
    for (float& t : taps)
        t = float(t / sum);
    return taps;
}();
// Decimates into out[first, end).
void decimateRun(const QV_MonoView& mono, std::vector<float>& out, size_t first, size_t end);
} // namespace

std::vector<float> QVMonoSignal::decimateByFour(const QV_MonoView& mono, int threads)
{
    const size_t outCount = mono.size() / 4;
    std::vector<float> out(outCount, 0.0f);
    QVParts::runInParts(threads, [&](int part) {
        decimateRun(mono, out, QVParts::partStart(outCount, part, threads), QVParts::partStart(outCount, part + 1, threads));
    });
    return out;
}

namespace {
void decimateRun(const QV_MonoView& mono, std::vector<float>& out, size_t first, size_t end)
{
    const long half = (kTaps - 1) / 2;
    // Outputs whose taps all lie inside the signal, tap by tap over blocks of outputs, which the
    // compiler turns into vector code; the few at either end one by one, with zeros outside.
    const size_t safeFirst = std::max<size_t>(first, size_t((half + 3) / 4));
    const size_t safeEnd = mono.size() > size_t(half) ? std::min(end, (mono.size() - size_t(half)) / 4) : first;
    const auto edge = [&](size_t o) {
        float acc = 0;
        for (int t = 0; t < kTaps; ++t) {
            const long i = long(o) * 4 - half + t;
            if (i >= 0 && i < long(mono.size()))
                acc += kLowPass[size_t(t)] * mono[size_t(i)];
        }
        out[o] = acc;
    };
    for (size_t o = first; o < std::min(end, safeFirst); ++o)
        edge(o);
    // Each block's input is mixed once into a small buffer that stays in the cache.
    constexpr size_t kBlock = 256;
    std::vector<float> input(kBlock * 4 + kTaps);
    for (size_t block = safeFirst; block < safeEnd; block += kBlock) {
        const size_t count = std::min(safeEnd, block + kBlock) - block;
        const size_t from = block * 4 - size_t(half);
        for (size_t i = 0; i < count * 4 + kTaps; ++i)
            input[i] = from + i < mono.size() ? mono[from + i] : 0.0f;
        float* y = out.data() + block;
        for (size_t o = 0; o < count; ++o)
            y[o] = 0;
        for (int t = 0; t < kTaps; ++t) {
            const float tap = kLowPass[size_t(t)];
            const float* x = input.data() + t;
            for (size_t o = 0; o < count; ++o)
                y[o] += tap * x[o * 4];
        }
    }
    for (size_t o = std::max(first, std::max(safeFirst, safeEnd)); o < end; ++o)
        edge(o);
}
} // namespace


double QVMonoSignal::rms(const QV_MonoView& mono)
{
    if (mono.size() == 0)
        return 0;
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < mono.size(); i += 3, ++count)
        sum += double(mono[i]) * mono[i];
    return std::sqrt(sum / double(count));
}
