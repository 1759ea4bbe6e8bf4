/*
 * Routes MIDI messages to actions and continuous targets by turning each into a trigger and
 * searching the id-to-trigger map for it. Presses reach actions through handleEvent, and
 * controller movement reaches continuous targets through handleController; a message that
 * learnFrom takes goes no further. New mappings, learned ones included, go through map, which like
 * unmap writes the controls file only once loadStoredMappings has run.
 */
#include "midi/QV_MidiMapper.h"

#include "midi/QV_MidiInputs.h"
#include "platform/defaults/QV_ControlsFile.h"

#include <QAction>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("MIDI");
constexpr uint8_t kPressed = 64; // a controller at or past its middle: a switch pedal held down

} // namespace

QV_MidiMapper::QV_MidiMapper(QV_MidiInputs* inputs, ActionList actions, QObject* parent)
    : QObject(parent), _actions(std::move(actions))
{
    if (inputs) {
        connect(inputs, &QV_MidiInputs::eventArrived, this, &QV_MidiMapper::handleEvent);
        connect(inputs, &QV_MidiInputs::controllerMoved, this, &QV_MidiMapper::handleController);
    }
}

void QV_MidiMapper::addContinuousTarget(const QString& id, const QString& label, Apply apply)
{
    // Adding an id again replaces its label and callback but keeps its place in the order.
    if (!_targets.contains(id))
        _targetOrder << id;
    _targets.insert(id, {label, std::move(apply)});
}

QString QV_MidiMapper::continuousTargetLabel(const QString& id) const
{
    return _targets.value(id).first;
}

std::optional<QV_MidiTrigger> QV_MidiMapper::triggerFor(const QString& id) const
{
    const auto found = _mappings.constFind(id);
    if (found == _mappings.constEnd())
        return std::nullopt;
    return *found;
}

void QV_MidiMapper::map(const QString& id, const QV_MidiTrigger& trigger)
{
    // Takes the trigger from any other id first, so that idFor finds one owner: if "cc 1 64"
    // belonged to A and is now mapped to B, A is left with no mapping.
    for (auto it = _mappings.begin(); it != _mappings.end();)
        it = (it.value() == trigger && it.key() != id) ? _mappings.erase(it) : std::next(it);
    _mappings.insert(id, trigger);
    store();
    emit mappingsChanged();
}

void QV_MidiMapper::unmap(const QString& id)
{
    if (_mappings.remove(id) == 0)
        return;
    store();
    emit mappingsChanged();
}

void QV_MidiMapper::learn(const QString& id)
{
    _learning = id;
}

void QV_MidiMapper::cancelLearning()
{
    _learning.clear();
}

void QV_MidiMapper::handleEvent(const QV_MidiEvent& event)
{
    // A message that does not fit the id being learned falls through and acts as usual.
    if (!_learning.isEmpty() && learnFrom(event))
        return;
    const bool presses = event.kind == QV_MidiEvent::Kind::NoteOn || event.kind == QV_MidiEvent::Kind::ProgramChange
                         || (event.kind == QV_MidiEvent::Kind::ControlChange && event.value >= kPressed);
    if (!presses)
        return;
    const QString id = idFor(QV_MidiTrigger::of(event));
    if (id.isEmpty() || isContinuous(id))
        return;
    if (QAction* action = actionNamed(id))
        action->trigger();
}

void QV_MidiMapper::handleController(uint8_t channel, uint8_t controller, uint8_t value)
{
    const QV_MidiEvent event{QV_MidiEvent::Kind::ControlChange, channel, controller, value};
    // An action being learned is not offered this message; it learns its pedal presses through
    // handleEvent.
    if (!_learning.isEmpty() && isContinuous(_learning) && learnFrom(event))
        return;
    const QString id = idFor(QV_MidiTrigger::of(event));
    // The target gets a fraction of the full range: value 64 gives 64 / 127, about 0.504.
    if (isContinuous(id))
        _targets.value(id).second(value / 127.0);
}

// Actions learn from a press (a note-on, a program change, a pedal going down); continuous
// targets from any controller.
bool QV_MidiMapper::learnFrom(const QV_MidiEvent& event)
{
    const bool fits = isContinuous(_learning)
                          ? event.kind == QV_MidiEvent::Kind::ControlChange
                          : (event.kind == QV_MidiEvent::Kind::NoteOn || event.kind == QV_MidiEvent::Kind::ProgramChange
                             || (event.kind == QV_MidiEvent::Kind::ControlChange && event.value >= kPressed));
    if (!fits)
        return false;
    // Learning ends before the signals go out, so a slot sees learningId() empty and can start
    // learning another id without having it cleared here.
    const QString id = std::exchange(_learning, QString());
    const QV_MidiTrigger trigger = QV_MidiTrigger::of(event);
    map(id, trigger);
    emit learned(id, trigger);
    return true;
}

QString QV_MidiMapper::idFor(const QV_MidiTrigger& trigger) const
{
    // Ids are searched in key order, so the first one wins if stored entries give two ids the same
    // trigger; readFrom keeps both.
    for (auto it = _mappings.constBegin(); it != _mappings.constEnd(); ++it)
        if (it.value() == trigger)
            return it.key();
    return {};
}

QAction* QV_MidiMapper::actionNamed(const QString& id) const
{
    if (!_actions)
        return nullptr;
    for (QAction* action : _actions())
        if (action && action->objectName() == id)
            return action;
    return nullptr;
}

void QV_MidiMapper::loadStoredMappings()
{
    const auto settings = qvOpenControlsFile();
    readFrom(*settings);
    // Set only after reading: until then map and unmap change memory alone and leave the stored
    // entries as they were.
    _storing = true;
    emit mappingsChanged();
}

void QV_MidiMapper::readFrom(QSettings& settings)
{
    _mappings.clear();
    settings.beginGroup(kGroup);
    for (const QString& id : settings.childKeys())
        if (const auto trigger = QV_MidiTrigger::fromText(settings.value(id).toString()))
            _mappings.insert(id, *trigger);
    settings.endGroup();
}

void QV_MidiMapper::writeTo(QSettings& settings) const
{
    settings.beginGroup(kGroup);
    // Empties the group first, so ids unmapped since the last write do not return at the next
    // load.
    settings.remove(QString());
    for (auto it = _mappings.constBegin(); it != _mappings.constEnd(); ++it)
        settings.setValue(it.key(), it.value().toText());
    settings.endGroup();
    settings.sync();
}

void QV_MidiMapper::store() const
{
    if (!_storing)
        return;
    const auto settings = qvOpenControlsFile();
    writeTo(*settings);
}
