#pragma once
// What a MIDI mapping listens for: a note, a controller or a program change on one channel.
// Written in the controls file as "note 1 60", "cc 1 64" or "program 1 5" (channels 1-16, as
// devices number them); anything else reads as no trigger.
#include "midi/QV_MidiEvent.h"

#include <QString>

#include <cstdint>
#include <optional>

struct QV_MidiTrigger {
    enum class Kind : uint8_t { Note, Controller, Program };
    Kind kind = Kind::Note;
    uint8_t channel = 0; // 0-15
    uint8_t number = 0;

    friend bool operator==(const QV_MidiTrigger&, const QV_MidiTrigger&) = default;

    // The trigger an event can stand for: note-on and note-off give a note, a control change a
    // controller, a program change a program.
    static QV_MidiTrigger of(const QV_MidiEvent& event);

    QString toText() const;
    static std::optional<QV_MidiTrigger> fromText(const QString& text);
    // For people: "Note C4 (channel 1)", "Controller 64 (channel 1)", "Program 6 (channel 1)".
    QString description() const;
};
