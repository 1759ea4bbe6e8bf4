#pragma once
// The graphic equalizer: 31 bands at the ISO third-octave centres from 20 Hz to 20 kHz,
// parameter ids 0-30, gains in dB (-96 to +24). The ten octave bands the program drives (ids 2,
// 5, ... 29) are designed together as an accurate octave equalizer (QV_OctaveEQDesign); the
// other 21 bands are plain third-octave peaking filters. A band (or a compensating filter) at
// 0 dB is not computed at all; with every band at 0 dB the unit passes its input unchanged.
//
// Gains are set from any thread; the audio thread glides to them over about 15 ms, redesigning
// the filters as it goes, so a change never clicks. A peak guard after the filters keeps boosts
// from going past full scale; it touches nothing that stays below.
#include "platform/audio/QV_AudioUnit.h"
#include "platform/audio/QV_OctaveEQDesign.h"

#include <array>
#include <atomic>

class QV_GraphicEQUnit : public QV_AudioUnit {
public:
    static constexpr int kBandCount = 31;
    static constexpr float kMinGainDb = -96.0f, kMaxGainDb = 24.0f;
    static double bandFrequency(int id);            // ISO nominal centre of band id
    static bool isOctaveBand(int id) { return id % 3 == 2; }
    // The band id of the octave band at index 0-9 (2, 5, ... 29): the bands the program drives.
    static constexpr uint32_t octaveBandId(int64_t octaveIndex) { return uint32_t(3 * octaveIndex + 2); }

    QV_GraphicEQUnit();

    QV_Status initialize() override;
    QV_Status setParameter(QV_AudioUnitParameterID id, float value) override;
    QV_Status getParameter(QV_AudioUnitParameterID id, float* value) const override;
    QV_Status render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                     uint32_t frames, QV_AudioBufferList* data) override;

    // Takes the gains set so far at once, without the glide, before the first render: for a
    // unit that renders a whole file offline, whose first frames must sound like the rest.
    void settleAtSetGains();

    // Filters being computed right now (for tests of "a band at 0 dB costs nothing").
    int activeSectionCount() const { return _activeCountSeen.load(std::memory_order_relaxed); }

private:
    static constexpr int kChannels = 2;
    static constexpr uint32_t kSubBlock = 64; // frames between coefficient updates while gliding

    void clearState();
    bool followParameters();          // audio thread: new wanted gains? returns true if gliding
    void glideStep();
    void redesign();
    void processBlock(QV_AudioBufferList* data, uint32_t offset, uint32_t frames);
    void guardPeaks(QV_AudioBufferList* data, uint32_t frames);

    struct Section {
        double b0, b1, b2, a1, a2;
    };
    struct SectionState {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    std::array<std::atomic<float>, kBandCount> _wanted;   // set by setParameter
    // Audio thread only from here on.
    std::array<float, kBandCount> _target{};
    std::array<float, kBandCount> _current{};
    bool _gliding = false;
    QV_OctaveEQDesign _design{QV_AudioStreamBasicDescription::kCanonicalSampleRate};
    // One filter slot per band (the octave bands hold the compensated filters); only the slots
    // listed in _active are computed.
    std::array<Section, kBandCount> _sections{};
    std::array<std::array<SectionState, kBandCount>, kChannels> _state{};
    std::array<int, kBandCount> _active{};
    int _activeCount = 0;
    std::atomic<int> _activeCountSeen{0}; // a copy other threads may read
    float _guardGain = 1.0f;
    double _glideCoefficient = 0.0;
};
