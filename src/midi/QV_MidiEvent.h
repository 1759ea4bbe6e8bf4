#pragma once
// One MIDI channel message the program acts on, as the parser makes it from the bytes a device
// sends. Channels are 0-15; number is the note, controller or program; value the velocity or the
// controller's value (0 for a program change).
#include <cstdint>

struct QV_MidiEvent {
    enum class Kind : uint8_t { NoteOn, NoteOff, ControlChange, ProgramChange };
    Kind kind = Kind::NoteOn;
    uint8_t channel = 0;
    uint8_t number = 0;
    uint8_t value = 0;

    friend bool operator==(const QV_MidiEvent&, const QV_MidiEvent&) = default;
};
