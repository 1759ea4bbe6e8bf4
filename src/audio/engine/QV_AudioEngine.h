#pragma once
// The audio engine: the decoded song in memory (QV_SampleStore), the play position, the loop,
// the track-ended flag, and the chain of three units that the sound server's thread pulls:
// output <- time-pitch <- equalizer <- renderFromBuffers. One instance for the whole program.
//
// Threads: everything here runs on the main thread except renderFromBuffers (and the render
// cycle hook), which run on the audio thread. Positions, loop frames and flags are atomics.
// A seek is handed to the audio thread as a pending position that the next render cycle applies
// first, together with a reset of the three units, so a seek always wins over the render
// thread's own advance and leaves no audio from before it in the units.
#include "audio/engine/QV_OutputBuilder.h"
#include "audio/engine/QV_SampleLoader.h"
#include "audio/engine/QV_SampleStore.h"
#include "audio/engine/practice/QV_PracticeStageUnit.h"
#include "platform/audio/QV_AudioUnit.h"
#include "platform/audio/QV_OutputUnit.h"
#include "platform/workspace/QV_NativePath.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QV_AudioEngine {
public:
    // Parameter ids of the chain's units.
    static constexpr QV_AudioUnitParameterID kVolumeParameter = 14;    // output unit, 0..1
    static constexpr QV_AudioUnitParameterID kRateParameter = 0;       // time-pitch, 1/32..32
    static constexpr QV_AudioUnitParameterID kPitchParameter = 1;      // time-pitch, cents
    static constexpr QV_AudioUnitParameterID kEqClearParameter = 31;   // set to 0 at build

    // A loop wraps at its end frame itself, and the first frames after the start are blended
    // with what follows the end, equal-power, so no wrap steps the waveform. 8 ms: long enough
    // that a wrap between two unrelated phases of a low tone does not click, short enough that
    // the sound after B is not heard as an echo.
    static constexpr uint32_t kLoopCrossfadeFrames = 353;
    // A loop shorter than two crossfades is not started: it plays on as if no loop were set
    // (this also covers an end at or before the start).
    static bool isPlayableLoop(uint64_t startFrame, uint64_t endFrame)
    {
        return endFrame > startFrame && endFrame - startFrame >= 2 * uint64_t(kLoopCrossfadeFrames);
    }

    static QV_AudioEngine& shared();

    // --- The chain --------------------------------------------------------------------------
    // Opens, initialises and connects the three units, reads audioBufferFormat from the
    // equalizer's input and installs renderFromBuffers. The first build also starts listening
    // for changes of the default output device. Returns 0 or the failing step's status.
    QV_Status buildAudioChain();
    // Main thread: moves playback to a new default device without a gap. A new output is built
    // on the new device (connected on a thread of its own, so the window never waits for the
    // server) and warmed up with silence while the old one plays; at a render-cycle
    // boundary the old one stops rendering (what it holds still plays out) and the new one takes
    // over the same time-pitch and equalizer units, so volume, rate, pitch, the ten band gains,
    // the running state, the position and the loop all carry on. Changes that come while a move
    // is under way end in one more move, to whatever is the default by then.
    void rebuildAudioChain();
    // How many rebuilds have been completed (for tests and diagnostics).
    int rebuildCount() const { return _rebuildCount; }
    // Whether the first build listens for default-device changes (on by default; tests that
    // render offline turn it off so another test switching the server's sink cannot reach them).
    void setFollowsDefaultDevice(bool follows) { _followsDefaultDevice = follows; }

    // --- The sound server --------------------------------------------------------------------
    // When the output loses its sound server the engine counts as stopped and tries again (at
    // once, then with a growing pause of at most a second) to build an output on the default
    // sink of a server; that output takes over the chain with the user's state: playing or
    // paused, the position, speed, pitch, volume and bands. A start or stop asked for meanwhile
    // is what happens when the server is back. An output whose device alone went away (a sink
    // unplugged) is replaced the same way, without telling the observer.
    bool isWaitingForSoundServer() const { return _waitingForServer; }
    // Main thread: told true when the server has gone away, false when it answers again.
    using SoundServerObserver = std::function<void(bool waiting)>;
    void setSoundServerObserver(SoundServerObserver observer) { _soundServerObserver = std::move(observer); }

    // --- The sample store -------------------------------------------------------------------
    // Decodes the file into the store (the output must be stopped); on success the position is 0
    // and the units are reset. Returns the reader's status. A song of a minute or more whose file
    // states its length goes on decoding on a thread of its own once its first second is in: it may play at once,
    // the render callback holding (silent) wherever the decode has not arrived yet. A decode
    // still running is cancelled by the next load or by releaseBuffers.
    QV_Status loadFileIntoBuffers(const QV_NativePath& path);
    QV_Status loadFileIntoBuffers(const QString& path) { return loadFileIntoBuffers(QV_NativePath::fromText(path)); }
    // Whether the song loaded is still decoding.
    bool isDecoding() const;
    // What the last load played past: packets skipped, data that ended early. Known once the
    // decode has finished; none after an empty or a failed load.
    QV_DecodeDamage loadDamage() const;
    // Empties the store (the output must be stopped).
    void releaseBuffers();
    QV_SampleStore& store() { return _store; }
    const QByteArray& albumArtData() const { return _store.albumArtData; }

    // --- Position, loop, flags --------------------------------------------------------------
    uint64_t currentFrame() const;
    void setCurrentFrame(uint64_t frame); // seek: store, then reset output, time-pitch, equalizer
    uint64_t totalFrames() const { return _store.totalFrames.load(std::memory_order_relaxed); }
    uint64_t loopStartFrame() const { return _loopStartFrame.load(std::memory_order_relaxed); }
    void setLoopStartFrame(uint64_t frame) { _loopStartFrame.store(frame, std::memory_order_relaxed); }
    // A loop edit that puts the end behind what the chain has rendered drops what the output
    // holds ahead, so the wrap to the start is heard at once.
    uint64_t loopEndFrame() const { return _loopEndFrame.load(std::memory_order_relaxed); }
    void setLoopEndFrame(uint64_t frame);
    // Each wrap of the loop goes back to lead-in frames before the start (not before the song's
    // first frame), after gap frames of silence; both 0 by default. The gap fades the audio after
    // the end out and the lead-in's first frames in, so neither side of the silence clicks.
    uint64_t loopLeadInFrames() const { return _loopLeadInFrames.load(std::memory_order_relaxed); }
    void setLoopLeadInFrames(uint64_t frames) { _loopLeadInFrames.store(frames, std::memory_order_relaxed); }
    uint64_t loopGapFrames() const { return _loopGapFrames.load(std::memory_order_relaxed); }
    void setLoopGapFrames(uint64_t frames) { _loopGapFrames.store(frames, std::memory_order_relaxed); }
    // How many times a loop has wrapped since the program started (counted on the audio thread).
    uint64_t loopWraps() const { return _loopWraps.load(std::memory_order_relaxed); }
    // Called on the audio thread at every wrap, with the new count: the practice routines' hook
    // (the speed trainer steps there). Set from the main thread; the hook must not block.
    using LoopWrapHook = void (*)(void* context, uint64_t wraps);
    void setLoopWrapHook(LoopWrapHook hook, void* context)
    {
        _loopWrapHookContext.store(context, std::memory_order_release);
        _loopWrapHook.store(hook, std::memory_order_release);
    }
    bool isLooping() const { return _isLooping.load(std::memory_order_relaxed); }
    void setIsLooping(bool looping);
    bool trackHasEnded() const { return _trackHasEnded.load(std::memory_order_relaxed); }
    void setTrackHasEnded(bool ended) { _trackHasEnded.store(ended, std::memory_order_relaxed); }
    // Main thread: the frame the user hears now. The current frame runs ahead of it by what is
    // in flight: the time-pitch unit's latency, what the output renders ahead and what the
    // sound server holds (the last two played at the current rate). Marks, the position bar and
    // its times follow this one; stopped, it is the current frame.
    uint64_t heardFrame() const;
    int64_t heardSeconds() const;   // heardFrame / sample rate, truncated
    int64_t currentSeconds() const; // currentFrame / sample rate, truncated
    int64_t totalSeconds() const;   // totalFrames / sample rate, truncated
    QV_AudioStreamBasicDescription audioBufferFormat() const { return _store.audioBufferFormat; }

    // --- Output -----------------------------------------------------------------------------
    bool isRunning() const;
    // Starts or stops the output. A stop returns only when no render call is running.
    void setIsRunning(bool running);

    // --- Parameters (a refused write keeps the old value; a refused read gives 0) -----------
    float outputVolume() const;
    void setOutputVolume(float gain);
    float playbackRate() const;
    void setPlaybackRate(float rate);
    float playbackPitch() const;
    void setPlaybackPitch(float cents);
    float eqBandLevel(uint32_t bandNumber) const;      // QV_GraphicEQUnit::octaveBandId(index)
    void setEqBandLevel(uint32_t bandNumber, float decibels);

    // --- The render callback installed at the equalizer's input (audio thread) --------------
    // context is the engine (the chain installs it with its own address).
    static QV_Status renderFromBuffers(void* context, QV_AudioUnitRenderActionFlags* actionFlags,
                                       const QV_AudioTimeStamp* timeStamp, uint32_t busNumber,
                                       uint32_t frames, QV_AudioBufferList* data);

    // The units of the current chain (none before the first successful build steps).
    QV_AudioUnit* eqUnit() const { return _eqUnit.get(); }
    QV_AudioUnit* timePitchUnit() const { return _timePitchUnit.get(); }
    // The practice stage between the time-pitch unit and the output: the part heard, the count-in.
    QV_PracticeStageUnit* practiceStage() const { return _practiceStage.get(); }
    QV_OutputUnit* outputUnit() const { return _outputUnit.get(); }

    // Audio thread, at the start of every render cycle (the output unit calls it before it
    // pulls anything): takes a pending seek and resets the three units for it.
    static void beginRenderCycle(void* context);
    // Audio thread, after every render cycle: where the chain's output ends in the song.
    static void reportChainPosition(void* context, double* songFrame, double* songFramesPerFrame);

private:
    QV_AudioEngine();
    ~QV_AudioEngine();
    QV_Status openUnits();
    QV_Status connectUnits();
    QV_Status listenForDefaultDeviceChanges();
    void requestUnitResets();
    void warmUpIncomingOutput(std::unique_ptr<QV_OutputUnit> output);
    void waitForIncomingOutput();
    void handOverToIncomingOutput();
    QV_Status openOutput(std::unique_ptr<QV_OutputUnit>& slot);
    void installOutput(QV_OutputUnit& output);
    void outputLostServer(QV_OutputUnit* output, bool wasRunning);
    void reconnectToServer();
    void retireOutput(std::unique_ptr<QV_OutputUnit> output);
    void renderSpan(uint64_t from, uint32_t count, uint32_t offset, QV_AudioBufferList* data);
    void blendOutgoing(uint32_t count, uint32_t offset, QV_AudioBufferList* data);
    uint64_t wrapLoop(uint64_t from, uint64_t loopStart);
    void fadeIn(uint32_t count, uint32_t offset, QV_AudioBufferList* data);
    void dropAheadIfPastLoopEnd();
    void holdHeardAt(uint64_t frame);
    // A count-in between repeats (the practice stage's upstream, audio thread): the wrap holds
    // the song in silence; the stage asks what of the song the units still hold, then ends it.
    // Audio thread: the song frames the time-pitch unit and the equalizer hold, not yet put
    // out, and the rate the time-pitch unit plays them at.
    double framesHeldInUnits(float* rate) const;
    void holdForCountIn();
    static void songHeldBeforeCountIn(void* context, double* outputFrames, double* rate);
    static void endCountInHold(void* context);

    static constexpr uint64_t kNoPendingFrame = UINT64_MAX;

    void finishDecode();
    static void holdInSilence(QV_AudioEngine& engine, uint64_t frame, QV_AudioBufferList* data, uint32_t frames);

    QV_SampleStore _store;
    std::unique_ptr<QV_SongDecode> _decode; // the last load's decode, running or done
    std::thread _decodeThread;
    std::atomic<uint64_t> _currentFrame{0};
    std::atomic<uint64_t> _pendingFrame{kNoPendingFrame};
    std::atomic<uint64_t> _loopStartFrame{0};
    std::atomic<uint64_t> _loopEndFrame{0};
    std::atomic<uint64_t> _loopLeadInFrames{0};
    std::atomic<uint64_t> _loopGapFrames{0};
    std::atomic<uint64_t> _loopWraps{0};
    std::atomic<LoopWrapHook> _loopWrapHook{nullptr};
    std::atomic<void*> _loopWrapHookContext{nullptr};
    std::atomic<bool> _isLooping{false};
    std::atomic<bool> _trackHasEnded{false};

    std::unique_ptr<QV_AudioUnit> _eqUnit;
    std::unique_ptr<QV_AudioUnit> _timePitchUnit;
    std::unique_ptr<QV_PracticeStageUnit> _practiceStage;
    std::unique_ptr<QV_OutputUnit> _outputUnit;
    QV_OutputBuilder _outputBuilder; // builds the output that is to take over, off the main thread
    std::unique_ptr<QV_OutputUnit> _incomingOutput; // warming up to take over from _outputUnit
    std::vector<std::unique_ptr<QV_OutputUnit>> _retiredOutputs; // playing out what they hold
    bool _moreRebuildsWanted = false;
    bool _waitingForServer = false;
    bool _runWhenServerIsBack = false;
    bool _serverLossShown = false; // the observer was told of the loss being waited out
    int _reconnectDelayMs = 0;
    SoundServerObserver _soundServerObserver;
    int _incomingWaitedMs = 0;
    int _incomingPulledMs = 0; // how long the incoming output has been pulled by its device
    uint64_t _cycleSeek = kNoPendingFrame; // audio thread only: the seek taken this cycle
    // Audio thread only: frames the chain has rendered since its last loop wrap.
    uint64_t _framesSinceWrap = UINT64_MAX / 2;
    // Main thread: after a start or a seek while running, the output still plays what it held
    // (or nothing yet); the heard frame stays at the new position until the output reaches it.
    mutable uint64_t _heardFloor = kNoPendingFrame;
    mutable int64_t _heardFloorSinceMs = 0;
    mutable uint64_t _lastHeard = 0;
    // Audio thread only: after a wrap (or any jump while looping) the audio the jump left,
    // from _outgoingFrame on, fades out over the next _crossfadeLeft frames.
    uint64_t _outgoingFrame = 0;
    uint32_t _crossfadeLeft = 0;
    // Audio thread only: silence still to play before the wrap's new place, and the frames of
    // that place still fading in after it.
    uint64_t _gapLeft = 0;
    uint32_t _fadeInLeft = 0;
    bool _listening = false;
    bool _followsDefaultDevice = true;
    int _rebuildCount = 0;
};
