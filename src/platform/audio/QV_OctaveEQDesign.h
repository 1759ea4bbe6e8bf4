#pragma once
// The design of the ten octave bands (31.5 Hz to 16 kHz) of the graphic equalizer as an accurate
// cascade: each band is a peaking filter, and the gains the filters are given are solved for so
// that the cascade's response meets the wanted gains at every centre frequency and between them
// (a weighted least-squares fit through the bands' interaction matrix, done twice: the second pass
// uses the interaction measured at the gains of the first). Fixed-size arrays only: design() is
// called on the audio thread.
#include "platform/audio/QV_AudioFormat.h"
#include "platform/audio/QV_Biquad.h"

#include <array>

class QV_OctaveEQDesign {
public:
    static constexpr int kBands = 10;
    static constexpr int kPointsPerOctave = 4;
    static constexpr int kPoints = (kBands - 1) * kPointsPerOctave + 1; // where the fit is made

    explicit QV_OctaveEQDesign(double sampleRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate);

    static double centreFrequency(int band); // 31.5, 63, 125 ... 16000 Hz

    // From the wanted gains (dB) to the ten filters. `filterGainsDb` receives the gains the
    // filters were given (0 where a filter is left out).
    void design(const std::array<float, kBands>& wantedDb, std::array<QV_BiquadCoefficients, kBands>& filters,
                std::array<double, kBands>* filterGainsDb = nullptr) const;

    QV_BiquadCoefficients bandFilter(int band, double gainDb) const;

private:
    using Matrix = std::array<std::array<double, kBands>, kPoints>;
    void interactionMatrix(const std::array<double, kBands>& gainsDb, Matrix& m) const;
    void solve(const Matrix& m, const std::array<double, kPoints>& target, std::array<double, kBands>& gains) const;
    void targetCurve(const std::array<float, kBands>& wantedDb, std::array<double, kPoints>& target) const;

    double _sampleRate;
    std::array<double, kPoints> _frequencies{};
    std::array<double, kPoints> _weights{};
    std::array<double, kBands> _centres{};
    std::array<double, kBands> _bandwidths{};
    Matrix _prototype{};
};
