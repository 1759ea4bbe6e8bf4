/*
 * Runs the bands' second-order filters in series, in place, over each channel, then scales down
 * blocks whose peak would pass the ceiling. Gains move through three arrays: setters store into
 * _wanted, render copies changes into _target, and _current approaches that once per sub-block,
 * with the coefficients recomputed at each step. Rendering returns an error until initialize has
 * run.
 */
#include "platform/audio/QV_GraphicEQUnit.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kIsoCentres[QV_GraphicEQUnit::kBandCount] = {
    20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr double kFilterSampleRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;
constexpr double kGlideSeconds = 0.015;
constexpr double kThirdOctaveBandwidth = 0.2316; // of the centre frequency
constexpr float kGuardCeiling = 0.999f;          // the peak guard keeps samples below this
constexpr float kGuardRelease = 0.9995f;          // per frame: the guard lets go over ~50 ms
} // namespace

double QV_GraphicEQUnit::bandFrequency(int id)
{
    return kIsoCentres[id];
}

QV_GraphicEQUnit::QV_GraphicEQUnit()
{
    for (auto& w : _wanted)
        w.store(0.0f, std::memory_order_relaxed);
    // The share of the remaining distance covered per sub-block: after kGlideSeconds about 63% of
    // a change is done, whatever the sub-block length.
    _glideCoefficient = 1.0 - std::exp(-double(kSubBlock) / (kGlideSeconds * kFilterSampleRate));
}

QV_Status QV_GraphicEQUnit::initialize()
{
    clearState();
    _initialized = true;
    return QVStatus::noErr;
}

QV_Status QV_GraphicEQUnit::setParameter(QV_AudioUnitParameterID id, float value)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (id >= uint32_t(kBandCount) || !(value >= kMinGainDb && value <= kMaxGainDb))
        return QV_AudioUnitStatus::invalidParameter;
    _wanted[id].store(value, std::memory_order_relaxed);
    return QVStatus::noErr;
}

QV_Status QV_GraphicEQUnit::getParameter(QV_AudioUnitParameterID id, float* value) const
{
    if (id >= uint32_t(kBandCount))
        return QV_AudioUnitStatus::invalidParameter;
    *value = _wanted[id].load(std::memory_order_relaxed);
    return QVStatus::noErr;
}

void QV_GraphicEQUnit::settleAtSetGains()
{
    // With the target equal to the wanted gain, followParameters finds no difference at the first
    // render and starts no glide.
    for (int b = 0; b < kBandCount; ++b)
        _target[b] = _current[b] = _wanted[b].load(std::memory_order_relaxed);
    _gliding = false;
    redesign();
}

void QV_GraphicEQUnit::clearState()
{
    // Only the filters' history and the guard are reset; gains and coefficients stay as they are.
    for (auto& channel : _state)
        for (auto& s : channel)
            s = {};
    _guardGain = 1.0f;
}

bool QV_GraphicEQUnit::followParameters()
{
    for (int b = 0; b < kBandCount; ++b) {
        const float w = _wanted[b].load(std::memory_order_relaxed);
        // Compared with the target, not the current gain, so a change already being followed is
        // not taken as new. A glide begun in an earlier render still makes the result true.
        if (w != _target[b]) {
            _target[b] = w;
            _gliding = true;
        }
    }
    return _gliding;
}

void QV_GraphicEQUnit::glideStep()
{
    bool arrived = true;
    for (int b = 0; b < kBandCount; ++b) {
        const float diff = _target[b] - _current[b];
        // An exponential approach never quite lands, so a gap under 0.01 dB is closed exactly.
        // This also lets a band reach 0 dB precisely, which the test in redesign depends on.
        if (std::abs(diff) < 0.01f) {
            _current[b] = _target[b];
        } else {
            _current[b] += float(diff * _glideCoefficient);
            arrived = false;
        }
    }
    _gliding = !arrived;
    redesign();
}

void QV_GraphicEQUnit::redesign()
{
    std::array<float, QV_OctaveEQDesign::kBands> octave{};
    for (int i = 0; i < QV_OctaveEQDesign::kBands; ++i)
        octave[i] = _current[octaveBandId(i)];
    std::array<QV_BiquadCoefficients, QV_OctaveEQDesign::kBands> octaveFilters;
    _design.design(octave, octaveFilters);

    int count = 0;
    for (int b = 0; b < kBandCount; ++b) {
        QV_BiquadCoefficients c;
        // Inverts octaveBandId: id 5 gives (5 - 2) / 3 = 1, the second octave filter.
        if (isOctaveBand(b))
            c = octaveFilters[(b - 2) / 3];
        else if (_current[b] != 0.0f)
            c = QV_BiquadCoefficients::peaking(kIsoCentres[b], 2.0 * M_PI * kThirdOctaveBandwidth * kIsoCentres[b] / kFilterSampleRate,
                                               _current[b], 0.5, kFilterSampleRate);
        // A slot that drops out loses its history, so when it returns it does not start from stale
        // samples.
        if (c.isIdentity()) {
            for (auto& channel : _state)
                channel[b] = {};
            continue;
        }
        _sections[b] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        _active[count++] = b;
    }
    _activeCount = count;
    _activeCountSeen.store(count, std::memory_order_relaxed);
}

void QV_GraphicEQUnit::processBlock(QV_AudioBufferList* data, uint32_t offset, uint32_t frames)
{
    const uint32_t channels = std::min<uint32_t>(data->mNumberBuffers, kChannels);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        float* samples = data->mBuffers[ch].mData + offset;
        for (int i = 0; i < _activeCount; ++i) {
            const int b = _active[i];
            const Section& f = _sections[b];
            // The history holds past inputs and outputs, not coefficient-scaled sums, so it stays
            // usable when redesign changes the coefficients between sub-blocks. Each section
            // filters what the one before it wrote.
            SectionState s = _state[ch][b];
            for (uint32_t n = 0; n < frames; ++n) {
                const double x = samples[n];
                const double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 - f.a1 * s.y1 - f.a2 * s.y2;
                s.x2 = s.x1;
                s.x1 = x;
                s.y2 = s.y1;
                s.y1 = y;
                samples[n] = float(y);
            }
            _state[ch][b] = s;
        }
    }
}

void QV_GraphicEQUnit::guardPeaks(QV_AudioBufferList* data, uint32_t frames)
{
    // Boosts can push loud passages past full scale, where the device would clip them. When a
    // block would go past the ceiling the gain drops at once to fit it, then recovers slowly.
    float peak = 0.0f;
    for (uint32_t ch = 0; ch < data->mNumberBuffers; ++ch)
        for (uint32_t n = 0; n < frames; ++n)
            peak = std::max(peak, std::abs(data->mBuffers[ch].mData[n]));
    if (peak * _guardGain <= kGuardCeiling && _guardGain == 1.0f)
        return;
    // Measured on the unscaled block: a peak of 1.998 needs a gain of 0.5.
    const float needed = peak > kGuardCeiling ? kGuardCeiling / peak : 1.0f;
    float gain = std::min(_guardGain, needed);
    for (uint32_t n = 0; n < frames; ++n) {
        for (uint32_t ch = 0; ch < data->mNumberBuffers; ++ch)
            data->mBuffers[ch].mData[n] *= gain;
        // Each frame shrinks the distance to unity slightly, from 0.5 to 0.50025 for instance.
        // Capping at the needed gain stops the recovery from lifting this block's peak over the
        // ceiling.
        gain = std::min(needed, 1.0f - (1.0f - gain) * kGuardRelease);
    }
    // Snapping to exactly 1 lets the early return above skip later quiet blocks.
    _guardGain = gain > 0.99999f ? 1.0f : gain;
}

QV_Status QV_GraphicEQUnit::render(QV_AudioUnitRenderActionFlags* actionFlags,
                                   const QV_AudioTimeStamp* timeStamp, uint32_t frames,
                                   QV_AudioBufferList* data)
{
    if (!_initialized)
        return QV_AudioUnitStatus::uninitialized;
    if (takeResetRequest())
        clearState();
    if (QV_Status s = pullInput(actionFlags, timeStamp, frames, data))
        return s;
    followParameters();
    // A pending glide must enter the loop even with no active filter, since glideStep is what
    // brings filters in.
    if (!_gliding && _activeCount == 0)
        return QVStatus::noErr; // flat: the input passes unchanged
    for (uint32_t offset = 0; offset < frames; offset += kSubBlock) {
        if (_gliding)
            glideStep();
        // The last sub-block may be short: 100 frames run as 64 and 36, each preceded by a full
        // glide step while gliding.
        processBlock(data, offset, std::min(kSubBlock, frames - offset));
    }
    guardPeaks(data, frames);
    return QVStatus::noErr;
}
