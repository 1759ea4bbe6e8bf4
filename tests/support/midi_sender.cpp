#include "support/midi_sender.h"

#include <RtMidi.h>

namespace qvtest {

MidiSender::MidiSender(const QString& clientName) : _clientName(clientName)
{
    try {
        _out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, clientName.toStdString());
        // Errors come here instead of being thrown once the callback is set.
        _out->setErrorCallback([](RtMidiError::Type, const std::string&, void* failed) { *static_cast<bool*>(failed) = true; },
                               &_failed);
        _out->openVirtualPort("out");
    } catch (const RtMidiError&) {
        _out.reset();
    }
}

MidiSender::~MidiSender() = default;

bool MidiSender::isOpen() const
{
    return _out && !_failed; // a virtual port does not count as open in RtMidi's own sense
}

void MidiSender::send(const std::vector<uint8_t>& bytes)
{
    if (_out)
        _out->sendMessage(bytes.data(), bytes.size());
}

} // namespace qvtest
