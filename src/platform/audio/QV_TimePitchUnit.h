#pragma once
// The time-pitch unit: playback rate (id 0, a multiplier from 1/32 to 32) and transposition
// (id 1, cents from -2400 to +2400) over Rubber Band's R3 engine in real-time mode. A value out
// of range is refused and the old one stays.
//
// Audio thread: the stretcher's ratio and pitch are set there, from the atomics the setters
// write. Input is pulled in the sizes the stretcher asks for, into a ring of input sized before
// playback. At rate 1 and pitch 0 the stretcher is bypassed: the unit passes its input through
// sample for sample, delayed by no more than the stretcher's own latency (none at all after a
// reset). Leaving or entering the bypass crossfades the two paths, so neither clicks.
#include "platform/audio/QV_AudioUnit.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace RubberBand { class RubberBandStretcher; }

class QV_TimePitchUnit : public QV_AudioUnit {
public:
    static constexpr QV_AudioUnitParameterID kRateParameter = 0;
    static constexpr QV_AudioUnitParameterID kPitchParameter = 1;
    static constexpr float kMinRate = 1.0f / 32.0f, kMaxRate = 32.0f;
    static constexpr float kMinPitchCents = -2400.0f, kMaxPitchCents = 2400.0f;

    QV_TimePitchUnit();
    ~QV_TimePitchUnit() override;

    QV_Status initialize() override;
    QV_Status setParameter(QV_AudioUnitParameterID id, float value) override;
    QV_Status getParameter(QV_AudioUnitParameterID id, float* value) const override;
    QV_Status render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                     uint32_t frames, QV_AudioBufferList* data) override;

    double heldInputFrames() const override;
    uint32_t wantedPrerollFrames() const override;
    void setPrerollFrames(uint32_t frames) override { _preroll = frames; }

    bool isBypassed() const { return _mode.load(std::memory_order_relaxed) == Mode::bypass; }

private:
    static constexpr int kChannels = 2;
    static constexpr uint32_t kRingFrames = 1u << 16;   // input kept: history, delay and pulls
    static constexpr uint32_t kMaxPull = 4096;          // most frames pulled from upstream at once
    static constexpr uint32_t kFadeFrames = 512;        // crossfade in and out of the bypass
    static constexpr uint32_t kStartFeedPerCall = 1024; // input fed per call while leaving the bypass
    // Input fed in one call after a reset: enough for the stretcher's first output, so a seek
    // is heard at once (the render thread keeps tens of milliseconds ahead of the device, so one
    // call that does a few hops of analysis is no risk to it).
    static constexpr uint32_t kPrimeFeedLimit = 16384;

    enum class Mode { bypass, stretch };

    void warmUp();
    void clearForReset();
    void applySettings();            // rate and pitch from the atomics to the stretcher
    bool wantsBypass() const;
    void primeFrom(uint64_t position);
    void beginWarming();
    bool warmStep(uint32_t frames);
    void leaveStretch();
    bool pullUpstream(uint32_t frames);
    void readRing(uint64_t from, uint32_t frames, float* const* out) const;
    void renderDry(uint32_t frames, float* const* out);
    void renderStretched(uint32_t frames, float* const* out);
    void feedStretcher(uint32_t frames);
    void dropStartDelay();
    bool primeGradually(uint32_t frames);
    void takePreroll();
    uint32_t retrieveOutput(float* const* out, uint32_t frames);

    std::atomic<float> _rate{1.0f};
    std::atomic<float> _pitchCents{0.0f};
    std::atomic<Mode> _mode{Mode::bypass};

    // Audio thread only.
    std::unique_ptr<RubberBand::RubberBandStretcher> _stretcher;
    float _appliedRate = 1.0f, _appliedPitch = 0.0f;
    QV_AudioUnitRenderActionFlags* _flags = nullptr;
    const QV_AudioTimeStamp* _timeStamp = nullptr;
    bool _upstreamFailed = false;

    std::array<std::vector<float>, kChannels> _ring;     // input pulled, by absolute frame
    uint64_t _pulled = 0;       // frames pulled since the last reset
    uint64_t _dryRead = 0;      // next frame the bypass path plays
    uint64_t _stretchRead = 0;  // next frame the stretcher takes
    std::array<std::vector<float>, kChannels> _scratch;  // pulls, stretcher input, mixing
    std::array<std::vector<float>, kChannels> _dryOut;
    std::array<std::vector<float>, kChannels> _wetOut;
    double _outputPos = 0;      // the input frame the stretcher's next output stands for
    uint32_t _preroll = 0;      // input before the position the next reset takes first
    uint32_t _startPad = 0;     // the most the stretcher asks to be fed before its first output
    uint32_t _toDrop = 0;       // stretcher output still to be thrown away after priming
    uint32_t _fadeLeft = 0;     // frames of crossfade still to go
    bool _fadingToDry = false;
    bool _starting = false;     // after a reset: primed a little per call, silent until ready
    bool _warming = false;      // leaving the bypass: primed a little per call, dry meanwhile
    uint64_t _warmOrigin = 0;   // the input frame the warming stretcher started from
    uint64_t _warmDiscarded = 0;
};
