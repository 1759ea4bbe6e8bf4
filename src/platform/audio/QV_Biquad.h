#pragma once
// Second-order filter sections: coefficients, their design, their response, and a stereo-capable
// direct-form-I state that tolerates coefficient changes while running.
#include <cmath>
#include <complex>

struct QV_BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0; // a0 is 1

    bool isIdentity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }

    // Magnitude response in decibels at `frequency` (Hz).
    double responseDb(double frequency, double sampleRate) const
    {
        const double w = 2.0 * M_PI * frequency / sampleRate;
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
        const std::complex<double> h = (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
        return 20.0 * std::log10(std::abs(h));
    }

    // A peaking filter of `gainDb` at `centre` whose response at the band edges (`bandwidth`
    // apart, in radians) is `edgeFraction` of the gain in dB. With a fixed fraction the response
    // in dB scales almost linearly with the gain, which is what lets neighbouring bands be
    // compensated for each other with one matrix.
    static QV_BiquadCoefficients peaking(double centre, double bandwidth, double gainDb,
                                         double edgeFraction, double sampleRate)
    {
        if (!(std::abs(gainDb) >= 1e-6))
            return {}; // too small to tell apart from flat (and keeps the formula away from 0/0)
        const double g = std::pow(10.0, gainDb / 20.0);
        const double gb = std::pow(10.0, edgeFraction * gainDb / 20.0);
        const double wc = 2.0 * M_PI * centre / sampleRate;
        const double beta = std::sqrt(std::abs(gb * gb - 1.0) / std::abs(g * g - gb * gb)) * std::tan(bandwidth / 2.0);
        const double norm = 1.0 / (1.0 + beta);
        const double c = -2.0 * std::cos(wc) * norm;
        return {(1.0 + g * beta) * norm, c, (1.0 - g * beta) * norm, c, (1.0 - beta) * norm};
    }
};

// Direct form I: the state is the last inputs and outputs, so new coefficients act on a
// continuous signal history and small steps of them cause no transients.
struct QV_BiquadState {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void clear() { x1 = x2 = y1 = y2 = 0; }
};
