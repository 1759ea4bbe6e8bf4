#include "midi/QV_MidiParser.h"

namespace {

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kFirstRealTime = 0xF8;

// How many data bytes a channel message of this status takes.
uint8_t dataBytesFor(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0: // program change
    case 0xD0: // channel pressure
        return 1;
    default:
        return 2;
    }
}

} // namespace

bool QV_MidiParser::take(uint8_t byte, QV_MidiEvent& event)
{
    if (byte >= kFirstRealTime)
        return false; // real-time bytes may come anywhere and change nothing
    if (byte & 0x80)
        return startMessage(byte);
    if (_inSysEx || _status == 0)
        return false; // system-exclusive data, or data with no status to belong to
    _data[_have++] = byte;
    if (_have < _needed)
        return false;
    _have = 0; // the status runs on: the next data bytes make another message of its kind
    return finishMessage(event);
}

bool QV_MidiParser::startMessage(uint8_t status)
{
    _have = 0;
    _inSysEx = status == kSysExStart;
    if (status >= kSysExStart) {
        // System common messages, and the end byte of a system-exclusive message, cancel running
        // status.
        _status = 0;
        return false;
    }
    _status = status;
    _needed = dataBytesFor(status);
    return false;
}

bool QV_MidiParser::finishMessage(QV_MidiEvent& event)
{
    event.channel = _status & 0x0F;
    event.number = _data[0];
    event.value = _needed == 2 ? _data[1] : 0;
    switch (_status & 0xF0) {
    case 0x80:
        event.kind = QV_MidiEvent::Kind::NoteOff;
        return true;
    case 0x90:
        event.kind = event.value == 0 ? QV_MidiEvent::Kind::NoteOff : QV_MidiEvent::Kind::NoteOn;
        return true;
    case 0xB0:
        event.kind = QV_MidiEvent::Kind::ControlChange;
        return true;
    case 0xC0:
        event.kind = QV_MidiEvent::Kind::ProgramChange;
        return true;
    default:
        return false; // aftertouch, channel pressure, pitch bend: nothing here uses them
    }
}
