#pragma once
// Turns the bytes a MIDI device sends into channel messages. The stream may be cut anywhere and
// fed in pieces; it keeps running status (data bytes that reuse the last status byte), skips
// system-exclusive data up to its end byte, lets real-time bytes (clock, start, stop, active
// sensing) pass through the middle of a message without harm, and drops what does not make a
// whole message: data bytes with no status before them, a message cut short by a new status
// byte, and the messages it has no use for (aftertouch, pitch bend, system common). A note-on
// with velocity 0 is the note-off it stands for. Allocates nothing, so it can run on the thread
// the MIDI library calls back on.
#include "midi/QV_MidiEvent.h"

#include <cstddef>
#include <cstdint>

class QV_MidiParser {
public:
    // Calls sink(const QV_MidiEvent&) for every whole message in bytes, in order.
    template <typename Sink>
    void feed(const uint8_t* bytes, size_t count, Sink&& sink)
    {
        QV_MidiEvent event;
        for (size_t i = 0; i < count; ++i)
            if (take(bytes[i], event))
                sink(event);
    }

private:
    // Takes one byte; true when it completes a message, which is then in event.
    bool take(uint8_t byte, QV_MidiEvent& event);
    bool startMessage(uint8_t status);
    bool finishMessage(QV_MidiEvent& event);

    uint8_t _status = 0;        // running status; 0 when there is none
    uint8_t _needed = 0;        // data bytes the running status takes
    uint8_t _data[2] = {0, 0};
    uint8_t _have = 0;          // data bytes of the current message so far
    bool _inSysEx = false;
};
