// Building the chain of units and rebuilding it when the default output device changes.
#include "audio/engine/QV_AudioEngine.h"

#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace {
// A component that is not registered cannot be initialised.
constexpr QV_Status kComponentNotFound = -2005;

// `prepare` runs on the opened unit before it is initialised.
template <typename Unit>
QV_Status openAndInitialize(const QV_AudioComponentDescription& description, std::unique_ptr<Unit>& slot,
                            const std::type_identity_t<std::function<void(Unit&)>>& prepare = {})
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
    if (!slot)
        return kComponentNotFound;
    if (prepare)
        prepare(*slot);
    return slot->initialize();
}
} // namespace

// The engine's handlers go in before initialize() starts the unit's server thread, which calls
// the server-lost handler as soon as the server goes away: set later, the handler would be
// written while that thread may be reading it.
QV_Status QV_AudioEngine::openOutput(std::unique_ptr<QV_OutputUnit>& slot)
{
    return openAndInitialize<QV_OutputUnit>(QV_AudioComponent::halOutput, slot,
                                            [this](QV_OutputUnit& output) { installOutput(output); });
}

QV_Status QV_AudioEngine::openUnits()
{
    if (QV_Status s = openAndInitialize(QV_AudioComponent::graphicEQ, _eqUnit))
        return s;
    if (QV_Status s = openAndInitialize(QV_AudioComponent::timePitch, _timePitchUnit))
        return s;
    if (!_practiceStage) {
        _practiceStage = std::make_unique<QV_PracticeStageUnit>(); // kept over rebuilds, like its settings
        _practiceStage->initialize();
        _practiceStage->setUpstream({this, &songHeldBeforeCountIn, &endCountInHold});
    }
    return openOutput(_outputUnit);
}

QV_Status QV_AudioEngine::connectUnits()
{
    if (QV_Status s = _outputUnit->makeConnection(_practiceStage.get()))
        return s;
    if (QV_Status s = _practiceStage->makeConnection(_timePitchUnit.get()))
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
    _outputBuilder.giveUp();
    _incomingOutput.reset();
    _retiredOutputs.clear();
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
    if (QV_Status s = _eqUnit->setRenderCallback(&QV_AudioEngine::renderFromBuffers, this))
        return s;
    if (QV_Status s = listenForDefaultDeviceChanges())
        return s;
    _eqUnit->setParameter(kEqClearParameter, 0.0f); // our equalizer has no parameter 31
    _waitingForServer = false; // the new output has a server
    return QVStatus::noErr;
}

namespace {
// How long a new output may take to be pulled by its device before it takes over regardless.
constexpr int kWarmUpLimitMs = 1500;
constexpr int kWarmUpPollMs = 5;
// How long the new device must have pulled the new output before it takes over: a sink that
// was idle starts in a few cycles of its own, and its first timing reports are off by as much
// (a hand-over to an idle PipeWire sink came 40 ms late before this wait).
constexpr int kSettleMs = 60;
// What an output keeps playing after it has handed over: its ring and the server's buffer.
constexpr int kPlayOutMs = 500;
// The pauses between attempts to reach a sound server that has gone away.
constexpr int kFirstRetryMs = 100, kLongestRetryMs = 1000;
} // namespace

void QV_AudioEngine::rebuildAudioChain()
{
    if (_waitingForServer)
        return; // the output built when the server is back plays on its default sink anyway
    if (_incomingOutput || _outputBuilder.isBuilding()) {
        _moreRebuildsWanted = true;
        return;
    }
    if (!_outputUnit || !_timePitchUnit || !_eqUnit) {
        // No chain to carry on from: build it whole.
        buildAudioChain();
        ++_rebuildCount;
        return;
    }
    _moreRebuildsWanted = false;
    _outputBuilder.build([this](QV_OutputUnit& output) { installOutput(output); }, [this](std::unique_ptr<QV_OutputUnit> output, QV_Status) {
        if (!output)
            return; // the old output goes on where it is
        warmUpIncomingOutput(std::move(output));
    });
}

// Main thread: the new output plays silence on its device until the device pulls it.
void QV_AudioEngine::warmUpIncomingOutput(std::unique_ptr<QV_OutputUnit> output)
{
    _incomingOutput = std::move(output);
    _incomingOutput->playSilence();
    _incomingWaitedMs = 0;
    _incomingPulledMs = 0;
    waitForIncomingOutput();
}

// Main thread: polls without blocking the window until the new device pulls the new output.
void QV_AudioEngine::waitForIncomingOutput()
{
    if (!_incomingOutput)
        return; // the whole chain was built again meanwhile
    if (_incomingOutput->serverIsPulling())
        _incomingPulledMs += kWarmUpPollMs;
    if (_incomingPulledMs <= kSettleMs && _incomingWaitedMs < kWarmUpLimitMs) {
        _incomingWaitedMs += kWarmUpPollMs;
        QTimer::singleShot(kWarmUpPollMs, QCoreApplication::instance(), [this] { waitForIncomingOutput(); });
        return;
    }
    handOverToIncomingOutput();
}

// The engine's side of every output: the render-cycle hook and the server-lost handler.
void QV_AudioEngine::installOutput(QV_OutputUnit& output)
{
    output.setRenderCycleHook(&QV_AudioEngine::beginRenderCycle, this);
    output.setChainPositionHook(&QV_AudioEngine::reportChainPosition);
    QV_OutputUnit* unit = &output;
    output.setServerLostHandler([unit](bool wasRunning) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [unit, wasRunning] { shared().outputLostServer(unit, wasRunning); },
                                      Qt::QueuedConnection);
    });
}

void QV_AudioEngine::handOverToIncomingOutput()
{
    const bool lost = _waitingForServer;
    const bool running = lost ? _runWhenServerIsBack : isRunning();
    const float volume = outputVolume();
    const uint64_t heard = heardFrame();
    // The old output stops at the end of its current render call; from then on nothing pulls
    // the chain until the new output starts.
    _outputUnit->stopAfterBufferedAudio();
    std::unique_ptr<QV_OutputUnit> old = std::move(_outputUnit);
    _outputUnit = std::move(_incomingOutput);
    _outputUnit->makeConnection(_practiceStage.get());
    _outputUnit->setParameter(kVolumeParameter, volume);
    _outputUnit->takeBufferedAudioFrom(*old, running && !lost);
    _waitingForServer = false;
    if (running) {
        holdHeardAt(heard);
        _outputUnit->start();
    } else {
        _outputUnit->stop();
    }
    retireOutput(std::move(old));
    ++_rebuildCount;
    if (lost && _serverLossShown && _soundServerObserver)
        _soundServerObserver(false);
    if (_moreRebuildsWanted)
        rebuildAudioChain();
}

// Main thread: the current output's server has gone away (a retired or incoming output's loss
// changes nothing).
void QV_AudioEngine::outputLostServer(QV_OutputUnit* output, bool wasRunning)
{
    if (output != _outputUnit.get() || _waitingForServer)
        return;
    // The new server plays on from what was heard last (what the old one held is gone).
    if (wasRunning && !trackHasEnded()) {
        const double heard = output->heardSongFrame();
        setCurrentFrame(heard >= 0 ? uint64_t(heard) : _lastHeard);
    }
    _waitingForServer = true;
    _runWhenServerIsBack = wasRunning;
    _reconnectDelayMs = 0;
    _outputBuilder.giveUp();
    _incomingOutput.reset();
    _moreRebuildsWanted = false;
    // An unplugged device is no news for the user: the output is built again on the default
    // sink as soon as it can be, and only a server that has gone away is reported.
    _serverLossShown = !output->hasLostOnlyItsDevice();
    if (_serverLossShown && _soundServerObserver)
        _soundServerObserver(true);
    reconnectToServer();
}

void QV_AudioEngine::reconnectToServer()
{
    if (!_waitingForServer)
        return;
    if (_incomingOutput || _outputBuilder.isBuilding())
        return; // on its way on the new server
    _outputBuilder.build([this](QV_OutputUnit& output) { installOutput(output); }, [this](std::unique_ptr<QV_OutputUnit> output, QV_Status) {
        if (!_waitingForServer)
            return;
        if (output) {
            QV_AudioHardware::shared().reconnectIfLost(); // the server answers: this is quick
            warmUpIncomingOutput(std::move(output));
            return;
        }
        _reconnectDelayMs = _reconnectDelayMs ? std::min(2 * _reconnectDelayMs, kLongestRetryMs) : kFirstRetryMs;
        QTimer::singleShot(_reconnectDelayMs, QCoreApplication::instance(), [this] { reconnectToServer(); });
    });
}

void QV_AudioEngine::retireOutput(std::unique_ptr<QV_OutputUnit> output)
{
    _retiredOutputs.push_back(std::move(output));
    QTimer::singleShot(kPlayOutMs, QCoreApplication::instance(), [this] {
        if (!_retiredOutputs.empty())
            _retiredOutputs.erase(_retiredOutputs.begin());
    });
}
