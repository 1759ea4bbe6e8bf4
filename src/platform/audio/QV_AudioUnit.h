#pragma once
// A small audio-unit model: a unit renders float, non-interleaved audio on request ("render
// pull"), taking its own input either from a render callback or from the output of another unit
// it is connected to. Parameters are 32-bit floats addressed by id (global scope, element 0).
// Everything called from render() runs on the audio thread: no allocation, lock, I/O or Qt.
#include "platform/audio/QV_AudioFormat.h"
#include "platform/audio/QV_Status.h"

#include <atomic>
#include <cstdint>

using QV_AudioUnitParameterID = uint32_t;
using QV_AudioUnitRenderActionFlags = uint32_t;

// The time of the first frame of a render call, counted in frames since the unit started.
struct QV_AudioTimeStamp {
    double mSampleTime = 0;
};

// One buffer per channel, each holding mDataByteSize bytes of 32-bit float samples.
struct QV_AudioBuffer {
    uint32_t mNumberChannels = 1;
    uint32_t mDataByteSize = 0;
    float* mData = nullptr;
};

struct QV_AudioBufferList {
    static constexpr uint32_t kMaxBuffers = 6;
    uint32_t mNumberBuffers = 0;
    QV_AudioBuffer mBuffers[kMaxBuffers];
};

// A render callback: fills `frames` frames of every buffer of `data`; returns a status.
using QV_AURenderCallback = QV_Status (*)(void* context, QV_AudioUnitRenderActionFlags* actionFlags,
                                          const QV_AudioTimeStamp* timeStamp, uint32_t busNumber,
                                          uint32_t frames, QV_AudioBufferList* data);

enum class QV_AudioUnitScope { global, input, output };

namespace QV_AudioUnitStatus {
inline constexpr QV_Status invalidParameter = -10878;      // unknown id or value out of range
inline constexpr QV_Status invalidProperty = -10879;
inline constexpr QV_Status uninitialized = -10867;
inline constexpr QV_Status noConnection = -10876;          // nothing feeds the unit's input
inline constexpr QV_Status tooManyFramesToProcess = -10874;
inline constexpr QV_Status invalidElement = -10877;
inline constexpr QV_Status cannotDoInCurrentContext = -10863;
} // namespace QV_AudioUnitStatus

class QV_AudioUnit {
public:
    // The most frames any render call asks for; buffers are sized for it before playback.
    static constexpr uint32_t kMaximumFramesPerSlice = 4096;

    virtual ~QV_AudioUnit() = default;

    // Prepares the unit for rendering (allocates everything render() will need).
    virtual QV_Status initialize() = 0;
    bool isInitialized() const { return _initialized; }

    // Input element 0 is fed by `callback`; replaces any connection.
    QV_Status setRenderCallback(QV_AURenderCallback callback, void* context);
    // Input element 0 is fed by output element 0 of `source`; replaces any callback.
    QV_Status makeConnection(QV_AudioUnit* source);

    // The stream format of element 0 of `scope`: canonical 44,100 Hz stereo float.
    virtual QV_Status streamFormat(QV_AudioUnitScope scope, uint32_t element,
                                   QV_AudioStreamBasicDescription* format) const;

    virtual QV_Status setParameter(QV_AudioUnitParameterID id, float value) = 0;
    virtual QV_Status getParameter(QV_AudioUnitParameterID id, float* value) const = 0;

    // Asks for the unit's internal buffers to be cleared. Safe from any thread: the clearing
    // itself happens on the audio thread at the start of the next render call.
    void reset();

    // Renders `frames` frames of output element 0 into `data` (audio thread).
    virtual QV_Status render(QV_AudioUnitRenderActionFlags* actionFlags,
                             const QV_AudioTimeStamp* timeStamp, uint32_t frames,
                             QV_AudioBufferList* data) = 0;

    // Audio thread, after a render call: frames of input the unit has pulled that its output
    // has not reached yet (a time-stretcher's latency, counted in input frames).
    virtual double heldInputFrames() const { return 0.0; }
    // Audio thread: how many frames from before a seek's position the unit would like to be fed
    // first (to start with sound rather than from silence), and how many the next render call
    // after a reset will actually pull ahead of the position.
    virtual uint32_t wantedPrerollFrames() const { return 0; }
    virtual void setPrerollFrames(uint32_t frames) { (void)frames; }

protected:
    // Pulls `frames` frames from whatever feeds input element 0.
    QV_Status pullInput(QV_AudioUnitRenderActionFlags* actionFlags,
                        const QV_AudioTimeStamp* timeStamp, uint32_t frames,
                        QV_AudioBufferList* data);
    // True once per reset() request; the unit then clears its state (audio thread).
    bool takeResetRequest();

    bool _initialized = false;

private:
    // Set while the chain is stopped; atomics so the render thread never sees a torn change.
    std::atomic<QV_AURenderCallback> _callback{nullptr};
    std::atomic<void*> _callbackContext{nullptr};
    std::atomic<QV_AudioUnit*> _source{nullptr};
    std::atomic<bool> _resetRequested{false};
};
