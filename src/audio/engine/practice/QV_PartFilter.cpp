#include "audio/engine/practice/QV_PartFilter.h"

#include <cmath>

namespace {
constexpr double kCentreKeptBelowHz = 150; // below this the centre (bass, kick) stays
constexpr float kOutsideBandGain = 0.125f;  // -18 dB

// Butterworth sections after the audio-EQ cookbook.
QV_BiquadCoefficients lowPass(double hz, double rate)
{
    const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) * M_SQRT1_2; // Q = 1/sqrt(2)
    const double cw = std::cos(w), a0 = 1 + alpha;
    return {(1 - cw) / 2 / a0, (1 - cw) / a0, (1 - cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0};
}

QV_BiquadCoefficients highPass(double hz, double rate)
{
    const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) * M_SQRT1_2; // Q = 1/sqrt(2)
    const double cw = std::cos(w), a0 = 1 + alpha;
    return {(1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0};
}
} // namespace

float QV_PartFilter::run(const QV_BiquadCoefficients& c, QV_BiquadState& s, float x)
{
    const float y = float(c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

void QV_PartFilter::setMode(QV_PartMode mode, double sampleRate)
{
    if (mode == _mode)
        return;
    _mode = mode;
    switch (mode) {
    case QV_PartMode::centreReduced:
        _high.c = lowPass(kCentreKeptBelowHz, sampleRate);
        break;
    case QV_PartMode::bassFocus:
        _low.c = highPass(40, sampleRate);
        _high.c = lowPass(250, sampleRate);
        break;
    case QV_PartMode::guitarFocus:
        _low.c = highPass(250, sampleRate);
        _high.c = lowPass(3000, sampleRate);
        break;
    case QV_PartMode::voiceFocus:
        _low.c = highPass(300, sampleRate);
        _high.c = lowPass(3400, sampleRate);
        break;
    default:
        break;
    }
    reset();
}

void QV_PartFilter::reset()
{
    _low.left.clear();
    _low.right.clear();
    _high.left.clear();
    _high.right.clear();
}

void QV_PartFilter::process(float* left, float* right, uint32_t frames)
{
    switch (_mode) {
    case QV_PartMode::off:
        return;
    case QV_PartMode::leftOnly:
        for (uint32_t i = 0; i < frames; ++i)
            right[i] = left[i];
        return;
    case QV_PartMode::rightOnly:
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = right[i];
        return;
    case QV_PartMode::mono:
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = right[i] = 0.5f * (left[i] + right[i]);
        return;
    case QV_PartMode::centreReduced:
        // L = M + S and R = M - S: taking the mid above the bass out of both leaves the sides
        // and the low end. The mid's high part is the mid less its low-passed self, which keeps
        // its phase, so the centre cancels deeply (a high-pass's phase shift would leave it).
        for (uint32_t i = 0; i < frames; ++i) {
            const float mid = 0.5f * (left[i] + right[i]);
            const float highMid = mid - run(_high.c, _high.left, mid);
            left[i] -= highMid;
            right[i] -= highMid;
        }
        return;
    default:
        for (uint32_t i = 0; i < frames; ++i) {
            const float bandL = run(_high.c, _high.left, run(_low.c, _low.left, left[i]));
            const float bandR = run(_high.c, _high.right, run(_low.c, _low.right, right[i]));
            left[i] = kOutsideBandGain * left[i] + (1 - kOutsideBandGain) * bandL;
            right[i] = kOutsideBandGain * right[i] + (1 - kOutsideBandGain) * bandR;
        }
        return;
    }
}
