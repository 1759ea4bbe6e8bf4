#pragma once
// An output unit: the head of a chain. When running, something (the sound server's stream, or a
// test that pulls) calls render() and the unit pulls its input. Parameter 14 is the volume, a
// linear gain applied to everything the unit renders.
#include "platform/audio/QV_AudioUnit.h"

#include <atomic>

// Called on the audio thread at the start of every render cycle, before anything is pulled.
using QV_RenderCycleHook = void (*)(void* context);

class QV_OutputUnit : public QV_AudioUnit {
public:
    static constexpr QV_AudioUnitParameterID kVolumeParameter = 14;

    virtual QV_Status start() = 0;
    // From the main thread: returns only when no render call can be running.
    // From inside a render call: never blocks; the unit marks itself stopped at once.
    virtual QV_Status stop() = 0;
    virtual bool isRunning() const = 0;

    // Installed by the engine before the unit starts (not changed while running).
    void setRenderCycleHook(QV_RenderCycleHook hook, void* context);

    QV_Status setParameter(QV_AudioUnitParameterID id, float value) override;
    QV_Status getParameter(QV_AudioUnitParameterID id, float* value) const override;

    // One render cycle, the same for every output unit: the hook, the pull, the volume.
    QV_Status render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                     uint32_t frames, QV_AudioBufferList* data) final;

protected:

    std::atomic<float> _volume{1.0f};

private:
    // Set before the unit starts; atomics so the render thread never reads a half-made pair.
    std::atomic<QV_RenderCycleHook> _hook{nullptr};
    std::atomic<void*> _hookContext{nullptr};
    float _appliedVolume = 1.0f; // audio thread: the gain ramps from here to _volume
};
