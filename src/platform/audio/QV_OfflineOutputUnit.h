#pragma once
// An output unit with no device: whoever holds it pulls audio through the chain by calling
// pull(), as fast as it likes. Tests and benchmarks render the chain offline with it; registered
// in place of the PulseAudio output, the engine builds its usual chain around it.
#include "platform/audio/QV_OutputUnit.h"
#include "platform/audio/QV_RenderGate.h"

class QV_OfflineOutputUnit : public QV_OutputUnit {
public:
    QV_Status initialize() override;
    QV_Status start() override;
    QV_Status stop() override;
    bool isRunning() const override;

    // Renders `frames` frames into the buffers of `data` when running; fills silence and returns
    // false when stopped. Several calls may be made from any one thread.
    bool pull(uint32_t frames, QV_AudioBufferList* data);
    // Convenience: renders `frames` stereo frames into the two arrays.
    bool pull(uint32_t frames, float* left, float* right);

    uint64_t framesRendered() const { return _sampleTime.load(std::memory_order_relaxed); }

private:
    QV_RenderGate _gate;
    std::atomic<uint64_t> _sampleTime{0};
};
