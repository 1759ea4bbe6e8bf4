#pragma once
// Every MIDI input there is, listened to at once: foot pedals and controllers on the ALSA
// sequencer and on a JACK server, through RtMidi. The list of inputs is looked at again every
// pollIntervalMs() on the main thread, so a device plugged in is opened and one pulled out is
// closed without a restart; a JACK server started later is found the same way. Messages arrive on
// the main thread (eventArrived, controllerMoved) through each input's QV_MidiInbox.
#include "midi/QV_MidiEvent.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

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

    static constexpr int kDefaultPollIntervalMs = 1000;
    int pollIntervalMs() const { return _poll.interval(); }
    void setPollIntervalMs(int ms) { _poll.setInterval(ms); }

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
    void openSystems();
    void openJack();
    bool refreshSystem(System& system);
    void openInput(System& system, unsigned port, const QString& name);

    std::vector<std::unique_ptr<System>> _systems;
    std::vector<std::unique_ptr<Input>> _inputs;
    QTimer _poll;
};
