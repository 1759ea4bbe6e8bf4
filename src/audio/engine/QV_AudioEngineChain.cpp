// Building the chain of units and rebuilding it when the default output device changes.
#include "audio/engine/QV_AudioEngine.h"

#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <array>

namespace {
// A component that is not registered cannot be initialised.
constexpr QV_Status kComponentNotFound = -2005;

template <typename Unit>
QV_Status openAndInitialize(const QV_AudioComponentDescription& description, std::unique_ptr<Unit>& slot)
{
    std::unique_ptr<QV_AudioUnit> unit = QV_ComponentRegistry::shared().openComponent(description);
    slot.reset();
    if constexpr (std::is_same_v<Unit, QV_AudioUnit>) {
        slot = std::move(unit);
    } else {
        if (auto* typed = dynamic_cast<Unit*>(unit.get())) {
            unit.release();
            slot.reset(typed);
        }
    }
    return slot ? slot->initialize() : kComponentNotFound;
}
} // namespace

QV_Status QV_AudioEngine::openUnits()
{
    if (QV_Status s = openAndInitialize(QVAudioComponent::graphicEQ, _eqUnit))
        return s;
    if (QV_Status s = openAndInitialize(QVAudioComponent::timePitch, _timePitchUnit))
        return s;
    return openAndInitialize(QVAudioComponent::halOutput, _outputUnit);
}

QV_Status QV_AudioEngine::connectUnits()
{
    if (QV_Status s = _outputUnit->makeConnection(_timePitchUnit.get()))
        return s;
    return _timePitchUnit->makeConnection(_eqUnit.get());
}

QV_Status QV_AudioEngine::listenForDefaultDeviceChanges()
{
    if (_listening || !_followsDefaultDevice)
        return QVStatus::noErr;
    // The listener runs on the sound server's thread; the rebuild itself is done on the main
    // thread, so it never overlaps the main thread's own use of the units.
    QV_Status status = QV_AudioHardware::shared().addDefaultOutputDeviceListener([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { shared().rebuildAudioChain(); }, Qt::QueuedConnection);
    });
    _listening = status == QVStatus::noErr;
    return status;
}

QV_Status QV_AudioEngine::buildAudioChain()
{
    // A chain already there is taken down from the output end first: the sound server's thread
    // must never pull a unit that is being replaced.
    if (_outputUnit) {
        setIsRunning(false);
        _outputUnit.reset();
    }
    if (QV_Status s = openUnits())
        return s;
    if (QV_Status s = connectUnits())
        return s;
    QV_AudioStreamBasicDescription format;
    if (QV_Status s = _eqUnit->streamFormat(QV_AudioUnitScope::input, 0, &format))
        return s;
    _store.audioBufferFormat = format;
    if (QV_Status s = _eqUnit->setRenderCallback(&QV_AudioEngine::renderFromBuffers, nullptr))
        return s;
    _outputUnit->setRenderCycleHook(&QV_AudioEngine::beginRenderCycle, this);
    if (QV_Status s = listenForDefaultDeviceChanges())
        return s;
    _eqUnit->setParameter(kEqClearParameter, 0.0f); // our equalizer has no parameter 31
    return QVStatus::noErr;
}

void QV_AudioEngine::rebuildAudioChain()
{
    ++_rebuildCount;
    const bool wasRunning = isRunning();
    setIsRunning(false);

    constexpr std::array<uint32_t, 10> bands{2, 5, 8, 11, 14, 17, 20, 23, 26, 29};
    const float volume = outputVolume();
    const float rate = playbackRate();
    const float pitch = playbackPitch();
    std::array<float, 10> levels{};
    for (size_t i = 0; i < bands.size(); ++i)
        levels[i] = eqBandLevel(bands[i]);

    buildAudioChain(); // a failed rebuild goes on with whatever units it has

    setOutputVolume(volume);
    setPlaybackRate(rate);
    setPlaybackPitch(pitch);
    for (size_t i = 0; i < bands.size(); ++i)
        setEqBandLevel(bands[i], levels[i]);
    setIsRunning(wasRunning);
}
