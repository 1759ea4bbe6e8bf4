#pragma once
// Every MIDI input there is, listened to at once: foot pedals and controllers on the ALSA
// sequencer and on a JACK server, through RtMidi. The list of inputs is looked at again on the
// main thread whenever the systems say their ports changed (QV_MidiPortWatch), so a device plugged
// in is opened and one pulled out is closed without a restart, and nothing wakes the program while
// nothing changes; a JACK server started later is found, and one that stops is let go, the same
// way. Messages arrive on the main thread (eventArrived, controllerMoved) through each input's
// QV_MidiInbox.
#include "midi/QV_MidiEvent.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QV_MidiPortWatch;

class QV_MidiInputs : public QObject {
    Q_OBJECT
public:
    explicit QV_MidiInputs(QObject* parent = nullptr);
    ~QV_MidiInputs() override;

    // The inputs open now, as "System: port" (for instance "JACK: pedal:out").
    QStringList inputNames() const;
    // The MIDI systems that answered (ALSA, JACK); empty when there is no MIDI on this computer.
    // A JACK server started later joins at the next look.
    QStringList systemNames() const;

    // Looks at the list of inputs now: opens the new ones, closes the ones that went away.
    void refresh();
    // Hands over at once what the inputs have received (their wake-ups do it by themselves).
    void drain();

signals:
    void inputsChanged(const QStringList& names);
    void eventArrived(const QV_MidiEvent& event);
    void controllerMoved(uint8_t channel, uint8_t controller, uint8_t value);

private:
    struct System;
    struct Input;
    bool hasSystem(int api) const;
    void openAlsa();
    void openJack();
    void closeJack();
    bool refreshSystem(System& system);
    void openInput(System& system, unsigned port, const QString& name);

    std::vector<std::unique_ptr<System>> _systems;
    std::vector<std::unique_ptr<Input>> _inputs;
    QV_MidiPortWatch* _watch = nullptr;
};
