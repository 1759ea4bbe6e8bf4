/*
 * Input wiring and reset requests shared by the audio units. A unit has one feed, a callback or a
 * source unit, and setting either clears the other; pullInput() then follows whichever is set, so
 * a render call travels up the chain from unit to unit.
 */
#include "platform/audio/QV_AudioUnit.h"

QV_Status QV_AudioUnit::setRenderCallback(QV_AURenderCallback callback, void* context)
{
    _source.store(nullptr, std::memory_order_relaxed);
    // The context goes in before the callback's release store, so a render thread that sees the
    // callback also sees its context.
    _callbackContext.store(context, std::memory_order_relaxed);
    _callback.store(callback, std::memory_order_release);
    return QVStatus::noErr;
}

QV_Status QV_AudioUnit::makeConnection(QV_AudioUnit* source)
{
    _callback.store(nullptr, std::memory_order_relaxed);
    _callbackContext.store(nullptr, std::memory_order_relaxed);
    _source.store(source, std::memory_order_release);
    return QVStatus::noErr;
}

QV_Status QV_AudioUnit::streamFormat(QV_AudioUnitScope scope, uint32_t element,
                                     QV_AudioStreamBasicDescription* format) const
{
    if (element != 0)
        return QV_AudioUnitStatus::invalidElement;
    *format = QV_AudioStreamBasicDescription::canonical();
    return QVStatus::noErr;
}

void QV_AudioUnit::reset()
{
    _resetRequested.store(true, std::memory_order_release);
}

bool QV_AudioUnit::takeResetRequest()
{
    // The plain load spares most render calls an atomic exchange. Several requests before one
    // render collapse into a single clearing.
    if (!_resetRequested.load(std::memory_order_relaxed))
        return false;
    return _resetRequested.exchange(false, std::memory_order_acquire);
}

QV_Status QV_AudioUnit::pullInput(QV_AudioUnitRenderActionFlags* actionFlags,
                                  const QV_AudioTimeStamp* timeStamp, uint32_t frames,
                                  QV_AudioBufferList* data)
{
    if (QV_AURenderCallback callback = _callback.load(std::memory_order_acquire))
        return callback(_callbackContext.load(std::memory_order_relaxed), actionFlags, timeStamp, 0, frames, data);
    if (QV_AudioUnit* source = _source.load(std::memory_order_acquire))
        return source->render(actionFlags, timeStamp, frames, data);
    // Reached when neither feed is set, for example after makeConnection(nullptr).
    return QV_AudioUnitStatus::noConnection;
}
