#pragma once
// What MIDI messages do: each mapping ties a trigger (a note, a controller, a program change) to
// one thing the user can do, named by its id. An id is either an action's object name, which the
// mapping triggers (a note-on, a program change, or a controller going past its middle: a pedal
// pressed), or a continuous target (speed, volume) that a controller drives through its whole
// range. One trigger does one thing: mapping it to a second id takes it from the first.
// "Learn" ties the next fitting message to the id being learned. Mappings are stored in the
// controls file's "MIDI" group the moment they change; entries that do not read as a trigger are
// skipped. Actions are looked up when a message comes, so actions registered later join by
// their id; a disabled action does nothing.
#include "midi/QV_MidiTrigger.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QSettings;
class QV_MidiInputs;

class QV_MidiMapper : public QObject {
    Q_OBJECT
public:
    using ActionList = std::function<QList<QAction*>()>;
    using Apply = std::function<void(double fraction)>; // 0 at controller value 0, 1 at 127

    QV_MidiMapper(QV_MidiInputs* inputs, ActionList actions, QObject* parent = nullptr);

    void addContinuousTarget(const QString& id, const QString& label, Apply apply);
    QStringList continuousTargetIds() const { return _targetOrder; }
    QString continuousTargetLabel(const QString& id) const;

    std::optional<QV_MidiTrigger> triggerFor(const QString& id) const;
    void map(const QString& id, const QV_MidiTrigger& trigger);
    void unmap(const QString& id);
    QMap<QString, QV_MidiTrigger> mappings() const { return _mappings; }

    void learn(const QString& id);
    void cancelLearning();
    QString learningId() const { return _learning; }

    // Reads the stored mappings (replacing the ones in memory) and stores every change from now.
    void loadStoredMappings();
    void readFrom(QSettings& settings);
    void writeTo(QSettings& settings) const;

    // Where the inputs' messages go; public so a caller can feed messages of its own.
    void handleEvent(const QV_MidiEvent& event);
    void handleController(uint8_t channel, uint8_t controller, uint8_t value);

signals:
    void learned(const QString& id, const QV_MidiTrigger& trigger);
    void mappingsChanged();

private:
    bool learnFrom(const QV_MidiEvent& event);
    QString idFor(const QV_MidiTrigger& trigger) const;
    QAction* actionNamed(const QString& id) const;
    bool isContinuous(const QString& id) const { return _targets.contains(id); }
    void store() const;

    ActionList _actions;
    QMap<QString, QV_MidiTrigger> _mappings;
    QMap<QString, std::pair<QString, Apply>> _targets;
    QStringList _targetOrder;
    QString _learning;
    bool _storing = false;
};
