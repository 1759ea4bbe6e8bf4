#include "platform/audio/QV_OctaveEQDesign.h"

#include <cmath>

namespace {
// Band shape: octave-wide peaks whose edges reach this fraction of the peak in dB.
constexpr double kEdgeFraction = 0.4;
constexpr double kBandwidthFactor = 1.5;   // bandwidth = factor x centre, in Hz
constexpr double kPrototypeGainDb = 17.0;  // the gain the first pass measures interaction at
constexpr double kCentreWeight = 8.0;      // centres count more than the points between them
constexpr double kNominalCentres[QV_OctaveEQDesign::kBands] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
} // namespace

double QV_OctaveEQDesign::centreFrequency(int band)
{
    return kNominalCentres[band];
}

QV_OctaveEQDesign::QV_OctaveEQDesign(double sampleRate) : _sampleRate(sampleRate)
{
    const double nyquist = sampleRate / 2.0;
    for (int m = 0; m < kBands; ++m) {
        _centres[m] = kNominalCentres[m];
        // The top band sits close to the Nyquist frequency, where the bilinear transform squeezes
        // a filter towards it: its bandwidth is limited to what fits below Nyquist, and the fit
        // below gives it the gain that brings 8-16 kHz to where it should be.
        double hz = kBandwidthFactor * _centres[m];
        const double room = 2.0 * (nyquist - _centres[m]) * 0.9;
        if (hz > room)
            hz = room;
        _bandwidths[m] = 2.0 * M_PI * hz / sampleRate;
    }
    for (int k = 0; k < kPoints; ++k) {
        _frequencies[k] = kNominalCentres[0] * std::pow(2.0, double(k) / kPointsPerOctave) *
                          (kNominalCentres[kBands - 1] / (kNominalCentres[0] * std::pow(2.0, kBands - 1.0))) ;
        _weights[k] = (k % kPointsPerOctave == 0) ? kCentreWeight : 1.0;
    }
    // Exact centres at the fit's centre points.
    for (int m = 0; m < kBands; ++m)
        _frequencies[m * kPointsPerOctave] = kNominalCentres[m];
    std::array<double, kBands> prototype;
    prototype.fill(kPrototypeGainDb);
    interactionMatrix(prototype, _prototype);
}

QV_BiquadCoefficients QV_OctaveEQDesign::bandFilter(int band, double gainDb) const
{
    return QV_BiquadCoefficients::peaking(_centres[band], _bandwidths[band], gainDb, kEdgeFraction, _sampleRate);
}

void QV_OctaveEQDesign::interactionMatrix(const std::array<double, kBands>& gainsDb, Matrix& m) const
{
    for (int b = 0; b < kBands; ++b) {
        double g = gainsDb[b];
        if (std::abs(g) < 0.5)
            g = g < 0 ? -kPrototypeGainDb : kPrototypeGainDb; // too small to measure a shape at
        const QV_BiquadCoefficients filter = bandFilter(b, g);
        for (int k = 0; k < kPoints; ++k)
            m[k][b] = filter.responseDb(_frequencies[k], _sampleRate) / g;
    }
}

void QV_OctaveEQDesign::targetCurve(const std::array<float, kBands>& wantedDb, std::array<double, kPoints>& target) const
{
    // Between two centres the wanted response is the straight line (in dB over log frequency).
    for (int k = 0; k < kPoints; ++k) {
        const int band = k / kPointsPerOctave;
        const int offset = k % kPointsPerOctave;
        if (offset == 0 || band + 1 >= kBands) {
            target[k] = wantedDb[band];
        } else {
            const double t = double(offset) / kPointsPerOctave;
            target[k] = (1.0 - t) * wantedDb[band] + t * wantedDb[band + 1];
        }
    }
}

void QV_OctaveEQDesign::solve(const Matrix& m, const std::array<double, kPoints>& target,
                              std::array<double, kBands>& gains) const
{
    // Weighted normal equations (M^T W M) g = M^T W t, by Gaussian elimination with pivoting.
    double a[kBands][kBands + 1] = {};
    for (int i = 0; i < kBands; ++i) {
        for (int j = 0; j < kBands; ++j) {
            double s = 0;
            for (int k = 0; k < kPoints; ++k)
                s += _weights[k] * m[k][i] * m[k][j];
            a[i][j] = s;
        }
        double s = 0;
        for (int k = 0; k < kPoints; ++k)
            s += _weights[k] * m[k][i] * target[k];
        a[i][kBands] = s;
    }
    for (int col = 0; col < kBands; ++col) {
        int pivot = col;
        for (int r = col + 1; r < kBands; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        if (pivot != col)
            for (int c = 0; c <= kBands; ++c)
                std::swap(a[col][c], a[pivot][c]);
        const double d = a[col][col];
        if (std::abs(d) < 1e-12)
            continue;
        for (int r = col + 1; r < kBands; ++r) {
            const double f = a[r][col] / d;
            for (int c = col; c <= kBands; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = kBands - 1; r >= 0; --r) {
        double s = a[r][kBands];
        for (int c = r + 1; c < kBands; ++c)
            s -= a[r][c] * gains[c];
        gains[r] = std::abs(a[r][r]) < 1e-12 ? 0.0 : s / a[r][r];
    }
}

void QV_OctaveEQDesign::design(const std::array<float, kBands>& wantedDb,
                               std::array<QV_BiquadCoefficients, kBands>& filters,
                               std::array<double, kBands>* filterGainsDb) const
{
    std::array<double, kBands> gains{};
    bool flat = true;
    for (float g : wantedDb)
        flat = flat && g == 0.0f;
    if (!flat) {
        std::array<double, kPoints> target;
        targetCurve(wantedDb, target);
        std::array<double, kBands> first{};
        solve(_prototype, target, first);
        Matrix measured;
        interactionMatrix(first, measured);
        solve(measured, target, gains);
    }
    for (int b = 0; b < kBands; ++b) {
        // A filter whose gain is this small would change nothing audible: it is left out.
        if (std::abs(gains[b]) < 1e-3)
            gains[b] = 0.0;
        filters[b] = bandFilter(b, gains[b]);
    }
    if (filterGainsDb)
        *filterGainsDb = gains;
}
