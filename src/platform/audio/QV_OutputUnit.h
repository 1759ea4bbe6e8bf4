#pragma once
// An output unit: the head of a chain. When running, something (the sound server's stream, or a
// test that pulls) calls render() and the unit pulls its input. Parameter 14 is the volume, a
// linear gain applied to everything the unit renders.
#include "platform/audio/QV_AudioUnit.h"

#include <atomic>
#include <functional>

// Called on the audio thread at the start of every render cycle, before anything is pulled.
using QV_RenderCycleHook = void (*)(void* context);
// Called on the audio thread after every cycle's pull: the frame of the song the cycle's output
// ends at, and how many frames of the song each output frame stands for (the playback rate).
using QV_ChainPositionHook = void (*)(void* context, double* songFrame, double* songFramesPerFrame);

class QV_OutputUnit : public QV_AudioUnit {
public:
    static constexpr QV_AudioUnitParameterID kVolumeParameter = 14;

    virtual QV_Status start() = 0;
    // From the main thread: returns only when no render call can be running.
    // From inside a render call: never blocks; the unit marks itself stopped at once.
    virtual QV_Status stop() = 0;
    virtual bool isRunning() const = 0;

    // Main thread, output stopped: forgets audio rendered ahead of the server, so the next start
    // plays from the engine's new position. While running, reset() does the same at the start
    // of the next render cycle (the one that takes a seek).
    virtual void dropBufferedAudio() {}
    // Frames rendered but not yet heard: what the unit holds ahead plus the server's latency.
    virtual uint64_t latencyFrames() const { return 0; }
    // Any thread, while running: the frame of the song being heard now, from the chain position
    // hook's reports and whatever the unit and its device still hold; negative when not known
    // (nothing has been rendered since the last start). A unit without a device hears what it
    // rendered last.
    virtual double heardSongFrame() const { return _renderedUpTo.load(std::memory_order_relaxed); }
    // Any thread: what has been rendered ahead but not heard is dropped at the next render
    // cycle, while the chain goes on from where it is (a loop end moved behind the chain).
    void dropRenderedAheadAtNextCycle() { _dropRequested.store(true, std::memory_order_release); }
    // Main thread: keeps the device playing silence while the unit is stopped, so a start()
    // that follows is heard at once (an output built to take over from another warms up so).
    virtual QV_Status playSilence() { return QVStatus::noErr; }
    // Whether the device has asked for audio since the unit was built.
    virtual bool serverIsPulling() const { return true; }
    // Main thread: stops rendering at the next render-cycle boundary, like stop(), but lets what
    // was rendered before it play out on the device.
    virtual void stopAfterBufferedAudio() { stop(); }
    // Main thread, both units stopped: this unit is to carry on where `from` leaves off. What
    // `from` rendered ahead moves here to be played first; when `from` was playing, it is
    // preceded by silence as long as what `from` still plays on its device, so the two meet
    // without a gap or an overlap.
    virtual void takeBufferedAudioFrom(QV_OutputUnit& from, bool fromWasPlaying)
    {
        (void)from;
        (void)fromWasPlaying;
    }
    // Whether the sound server has gone away under the unit (it then counts as stopped).
    virtual bool hasLostServer() const { return false; }
    // After such a loss: whether only the unit's device went away (unplugged) while the server
    // still answers.
    virtual bool hasLostOnlyItsDevice() const { return false; }
    // Called on the sound server's thread when the server goes away, with whether the unit was
    // running then. Installed before the unit is initialised: its server thread runs from then on.
    using ServerLostHandler = std::function<void(bool wasRunning)>;
    void setServerLostHandler(ServerLostHandler handler) { _serverLostHandler = std::move(handler); }

    // Installed by the engine before the unit starts (not changed while running).
    void setRenderCycleHook(QV_RenderCycleHook hook, void* context);
    void setChainPositionHook(QV_ChainPositionHook hook) { _positionHook.store(hook, std::memory_order_release); }

    QV_Status setParameter(QV_AudioUnitParameterID id, float value) override;
    QV_Status getParameter(QV_AudioUnitParameterID id, float* value) const override;

    // One render cycle, the same for every output unit: the hook, the pull, the volume.
    QV_Status render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                     uint32_t frames, QV_AudioBufferList* data) final;

protected:
    // Render thread, at the start of a cycle after reset(): drops audio rendered ahead.
    virtual void dropAudioRenderedAhead() {}
    // Render thread, after each cycle: where the cycle's output ends in the song (see the hook).
    virtual void noteChainPosition(double songFrame, double songFramesPerFrame, uint32_t frames)
    {
        (void)songFramesPerFrame;
        (void)frames;
        _renderedUpTo.store(songFrame, std::memory_order_relaxed);
    }
    void forgetChainPosition() { _renderedUpTo.store(-1.0, std::memory_order_relaxed); }
    void notifyServerLost(bool wasRunning)
    {
        if (_serverLostHandler)
            _serverLostHandler(wasRunning);
    }

    std::atomic<float> _volume{1.0f};

private:
    // Set before the unit starts; atomics so the render thread never reads a half-made pair.
    std::atomic<QV_RenderCycleHook> _hook{nullptr};
    std::atomic<void*> _hookContext{nullptr};
    std::atomic<QV_ChainPositionHook> _positionHook{nullptr};
    std::atomic<bool> _dropRequested{false};
    std::atomic<double> _renderedUpTo{-1.0};
    float _appliedVolume = 1.0f; // audio thread: the gain ramps from here to _volume
    ServerLostHandler _serverLostHandler;
};
