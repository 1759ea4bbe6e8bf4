#pragma once
// A MIDI device for tests: a JACK client with one MIDI output port that sends whatever bytes it
// is given, in order, as one message per send (so malformed and running-status data pass as is).
// Destroying it takes the port away, as pulling out a USB device does.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class RtMidiOut;

namespace qvtest {

class MidiSender {
public:
    explicit MidiSender(const QString& clientName = QStringLiteral("qvtest-pedal"));
    ~MidiSender();

    bool isOpen() const;
    void send(const std::vector<uint8_t>& bytes);
    void noteOn(uint8_t channel, uint8_t note, uint8_t velocity = 100) { send({uint8_t(0x90 | channel), note, velocity}); }
    void noteOff(uint8_t channel, uint8_t note) { send({uint8_t(0x80 | channel), note, 0}); }
    void controlChange(uint8_t channel, uint8_t controller, uint8_t value) { send({uint8_t(0xB0 | channel), controller, value}); }
    void programChange(uint8_t channel, uint8_t program) { send({uint8_t(0xC0 | channel), program}); }

    // How the program names this device's port ("JACK: qvtest-pedal:out").
    QString inputName() const { return QStringLiteral("JACK: ") + _clientName + QStringLiteral(":out"); }

private:
    QString _clientName;
    std::unique_ptr<RtMidiOut> _out;
    bool _failed = false;
};

} // namespace qvtest
