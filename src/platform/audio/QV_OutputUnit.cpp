/*
 * Runs the render cycle shared by the output units and holds the volume it applies. Control
 * threads leave hooks, volume and drop requests in atomics, and render() picks them up once per
 * cycle. Within a cycle the order matters: hook, then dropping stale audio, then the pull, the
 * gain and the position report.
 */
#include "platform/audio/QV_OutputUnit.h"

#include "platform/audio/QV_DenormalsOff.h"

void QV_OutputUnit::setRenderCycleHook(QV_RenderCycleHook hook, void* context)
{
    // The context goes in first: a render thread that sees the new hook through its acquire load
    // then also sees this context.
    _hookContext.store(context, std::memory_order_release);
    _hook.store(hook, std::memory_order_release);
}

QV_Status QV_OutputUnit::setParameter(QV_AudioUnitParameterID id, float value)
{
    // Written as a negated range test so that NaN is refused too.
    if (id != kVolumeParameter || !(value >= 0.0f && value <= 1.0f))
        return QV_AudioUnitStatus::invalidParameter;
    _volume.store(value, std::memory_order_relaxed);
    return QVStatus::noErr;
}

QV_Status QV_OutputUnit::getParameter(QV_AudioUnitParameterID id, float* value) const
{
    if (id != kVolumeParameter)
        return QV_AudioUnitStatus::invalidParameter;
    *value = _volume.load(std::memory_order_relaxed);
    return QVStatus::noErr;
}

QV_Status QV_OutputUnit::render(QV_AudioUnitRenderActionFlags* actionFlags,
                               const QV_AudioTimeStamp* timeStamp, uint32_t frames,
                               QV_AudioBufferList* data)
{
    const QV_DenormalsOff denormalsOff; // the filters slow down badly on denormal numbers
    if (QV_RenderCycleHook hook = _hook.load(std::memory_order_acquire))
        hook(_hookContext.load(std::memory_order_relaxed));
    const bool reset = takeResetRequest(); // a seek: what was rendered ahead of it must not be heard
    // The exchange stands first so that the drop request is consumed even when a reset is pending;
    // otherwise the next cycle would drop again.
    if (_dropRequested.exchange(false, std::memory_order_acq_rel) || reset)
        dropAudioRenderedAhead();
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
        data->mBuffers[b].mDataByteSize = frames * sizeof(float);
    QV_Status status = pullInput(actionFlags, timeStamp, frames, data);
    if (status != QVStatus::noErr) {
        // A failed pull leaves _appliedVolume alone and reports no position, so the next good
        // cycle ramps from the last gain applied.
        for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
            for (uint32_t i = 0; i < frames; ++i)
                data->mBuffers[b].mData[i] = 0.0f;
        return status;
    }
    // The gain glides from the last value to the new one over the call, so a change of volume
    // never steps the waveform.
    const float target = _volume.load(std::memory_order_relaxed);
    const float start = _appliedVolume;
    const float step = frames ? (target - start) / float(frames) : 0.0f;
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b) {
        float* samples = data->mBuffers[b].mData;
        if (start == target) {
            if (target != 1.0f)
                for (uint32_t i = 0; i < frames; ++i)
                    samples[i] *= target;
        } else {
            // With i + 1 the last frame lands on the target: from 1.0 to 0.5 over 4 frames the
            // gains are 0.875, 0.75, 0.625, 0.5.
            for (uint32_t i = 0; i < frames; ++i)
                samples[i] *= start + step * float(i + 1);
        }
    }
    _appliedVolume = target;
    if (QV_ChainPositionHook hook = _positionHook.load(std::memory_order_acquire)) {
        double songFrame = 0, songFramesPerFrame = 1;
        // Both hooks share the one context given to setRenderCycleHook().
        hook(_hookContext.load(std::memory_order_relaxed), &songFrame, &songFramesPerFrame);
        noteChainPosition(songFrame, songFramesPerFrame, frames);
    }
    return QVStatus::noErr;
}
