/*
 * Evaluates input and output at a single frequency over overlapping windows and compares the sums;
 * whiteNoise supplies a repeatable input that holds every frequency.
 */
#include "support/transfer_function.h"

#include <cmath>
#include <complex>
#include <random>

namespace qvtest {

double transferGainDb(const std::vector<float>& x, const std::vector<float>& y, double frequency,
                      double sampleRate, size_t skip)
{
    // Segments overlap by half: 40,000 frames with no skip give three, at 0, 8192 and 16384. Both
    // signals need at least skip + 16,384 frames.
    constexpr size_t kSegment = 16384, kHop = 8192;
    std::vector<double> hann(kSegment);
    for (size_t n = 0; n < kSegment; ++n)
        hann[n] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(n) / double(kSegment));
    std::complex<double> cross = 0;
    double power = 0;
    const std::complex<double> rotation = std::polar(1.0, -2.0 * M_PI * frequency / sampleRate);
    for (size_t start = skip; start + kSegment <= x.size() && start + kSegment <= y.size(); start += kHop) {
        std::complex<double> X = 0, Y = 0, e = 1.0;
        for (size_t n = 0; n < kSegment; ++n) {
            X += double(x[start + n]) * hann[n] * e;
            Y += double(y[start + n]) * hann[n] * e;
            e *= rotation;
        }
        // Multiplying by the conjugate removes the input's own phase, so segments add up in step
        // while noise unrelated to the input averages out. An output at half the input gives 0.5,
        // or about -6 dB.
        cross += Y * std::conj(X);
        power += std::norm(X);
    }
    return 20.0 * std::log10(std::abs(cross) / power);
}

std::vector<float> whiteNoise(size_t count, float amplitude, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> v(count);
    for (float& x : v)
        x = u(rng);
    return v;
}

} // namespace qvtest
