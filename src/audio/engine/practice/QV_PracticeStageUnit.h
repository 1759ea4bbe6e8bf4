#pragma once
// The practice stage of the chain, between the time-pitch unit and the output: what is heard of
// the song (QV_PartFilter) and the count-in's clicks. It sits after the time-pitch unit so the
// clicks are never stretched or shifted; while the count-in clicks, the stage does not pull its
// input at all, so the song waits and starts on the beat after the last click.
//
// Main thread: setPartMode, armCountIn, setClickVolume (atomics). Audio thread: render.
#include "audio/engine/practice/QV_PartFilter.h"
#include "platform/audio/QV_AudioUnit.h"

#include <atomic>
#include <vector>

class QV_PracticeStageUnit : public QV_AudioUnit {
public:
    QV_Status initialize() override;
    QV_Status setParameter(QV_AudioUnitParameterID id, float value) override;
    QV_Status getParameter(QV_AudioUnitParameterID id, float* value) const override;
    QV_Status render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                     uint32_t frames, QV_AudioBufferList* data) override;

    void setPartMode(QV_PartMode mode) { _partMode.store(int(mode), std::memory_order_relaxed); }
    QV_PartMode partMode() const { return QV_PartMode(_partMode.load(std::memory_order_relaxed)); }

    // The next render plays `clicks` clicks, one every `beatFrames` output frames, before it
    // pulls the song again; the song's first frame comes `clicks * beatFrames` frames after the
    // first click. A count-in armed while another runs replaces it.
    void armCountIn(int clicks, double beatFrames);
    bool isCountingIn() const { return _countInLeft.load(std::memory_order_relaxed) > 0 || _armedClicks.load() > 0; }
    void setClickVolume(float gain) { _clickVolume.store(gain, std::memory_order_relaxed); }
    float clickVolume() const { return _clickVolume.load(std::memory_order_relaxed); }

    // Output frames between clicks for a song of `bpm` played at `speedPercent`.
    static double beatFramesAt(double bpm, double speedPercent)
    {
        return QV_AudioStreamBasicDescription::kCanonicalSampleRate * 60.0 / (bpm * speedPercent / 100.0);
    }

    // One click: a 25 ms ping, the first of a count-in higher than the rest.
    static constexpr uint32_t kClickFrames = 1102;
    // The time-pitch unit gives out silence for a few calls while it starts. The count-in's last
    // frames pull it already, dropping that start-up silence and keeping whatever sound comes,
    // which plays from the beat on: so the song's first sound lands on the beat. (A song that
    // begins in digital silence loses up to this much of it.)
    static constexpr uint32_t kStartUpFrames = 8192;

private:
    void startArmedCountIn();
    void writeClicks(uint32_t count, uint32_t offset, QV_AudioBufferList* data);
    QV_Status pullAhead(QV_AudioUnitRenderActionFlags* flags, const QV_AudioTimeStamp* stamp, uint32_t frames);
    uint32_t playHeld(uint32_t frames, uint32_t offset, QV_AudioBufferList* data);
    QV_Status pullInto(QV_AudioUnitRenderActionFlags* flags, const QV_AudioTimeStamp* stamp, uint32_t frames, uint32_t offset,
                       QV_AudioBufferList* data);

    std::atomic<int> _partMode{int(QV_PartMode::off)};
    std::atomic<int> _armedClicks{0};
    std::atomic<double> _armedBeatFrames{0};
    std::atomic<uint64_t> _countInLeft{0};
    std::atomic<float> _clickVolume{0.5f};
    // Audio thread only.
    QV_PartFilter _filter;
    uint64_t _countInDone = 0;   // frames of the count-in played
    double _beatFrames = 0;
    int _clicks = 0;
    std::vector<float> _accent, _click; // the two click sounds, made at initialize
    std::vector<float> _held[2];        // sound pulled during the count-in, played after it
    uint32_t _heldCount = 0, _heldRead = 0;
    bool _heardSound = false;
};
