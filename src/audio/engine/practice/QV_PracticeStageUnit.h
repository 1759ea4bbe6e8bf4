#pragma once
// The practice stage of the chain, between the time-pitch unit and the output: what is heard of
// the song (QV_PartFilter) and the count-in's clicks. It sits after the time-pitch unit so the
// clicks are never stretched or shifted; while the count-in clicks, the stage does not pull its
// input at all, so the song waits and starts on the beat after the last click.
//
// A count-in before each repeat of the loop: at the wrap the engine holds the song in silence;
// this stage plays out what the units before it still hold of the repeat that ended, then the
// clicks (at the speed of the repeat that begins), and lets the song go on just in time for its
// first sound to land on the beat after the last click.
//
// Main thread: setPartMode, armCountIn, setRepeatCountIn, setClickVolume (atomics). Audio
// thread: render, loopWrappedIntoCountIn.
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

    // Main thread: before each repeat of the loop too, `clicks` clicks (0: none), a beat being
    // `songBeatFrames` frames of the song, so each count-in goes at its repeat's speed.
    void setRepeatCountIn(int clicks, double songBeatFrames);
    bool countsInBeforeRepeats() const { return _repeatClicks.load(std::memory_order_relaxed) > 0; }

    // How the stage reaches the song's side of the chain for a count-in between repeats; set by
    // the engine while nothing renders.
    struct Upstream {
        void* context = nullptr;
        // The output frames of the song the units before this stage still hold ahead of the
        // silence the song waits in, and the rate they play at.
        void (*songStillHeld)(void* context, double* outputFrames, double* rate) = nullptr;
        // The song goes on from where it waits, the units before this stage starting afresh.
        void (*release)(void* context) = nullptr;
    };
    void setUpstream(const Upstream& upstream) { _upstream = upstream; }
    // Audio thread, the engine at a wrap of the loop: the song now waits in silence until this
    // stage releases it (it always does, after the count-in).
    void loopWrappedIntoCountIn();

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
    void startCountIn(int clicks, double beatFrames);
    void startRepeatCountIn();
    void measureRepeatTail();
    void releaseUpstream();
    void filterSong(uint32_t from, uint32_t count, QV_AudioBufferList* data);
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
    std::atomic<int> _repeatClicks{0};
    std::atomic<double> _repeatSongBeatFrames{0};
    Upstream _upstream;
    // Audio thread only.
    QV_PartFilter _filter;
    uint64_t _countInDone = 0;   // frames of the count-in played
    double _beatFrames = 0;
    int _clicks = 0;
    std::vector<float> _accent, _click; // the two click sounds, made at initialize
    std::vector<float> _held[2];        // sound pulled during the count-in, played after it
    uint32_t _heldCount = 0, _heldRead = 0;
    bool _heardSound = false;
    // A count-in between repeats: the wrap seen, the repeat's last sound still to pass, the
    // clicks and beat taken at the wrap, and the song still to be let go on.
    bool _wrapWaiting = false;
    uint64_t _tailLeft = 0;
    int _repeatClicksNow = 0;
    double _repeatBeatNow = 0;
    bool _releasePending = false;
};
