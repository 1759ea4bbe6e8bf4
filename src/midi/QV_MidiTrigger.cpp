/*
 * Converts MIDI events to mapping triggers, and triggers to their two written forms: the text kept
 * in the controls file and the wording shown to people. Channels are held as 0-15 and written as
 * 1-16 in both. toText and fromText share one table of words, so the two directions agree.
 */
#include "midi/QV_MidiTrigger.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>

namespace {

struct KindName {
    QV_MidiTrigger::Kind kind;
    const char* word;
};
// Stored entries hold these words, so changing one makes existing entries of that kind unreadable.
constexpr std::array kKindNames{KindName{QV_MidiTrigger::Kind::Note, "note"},
                                KindName{QV_MidiTrigger::Kind::Controller, "cc"},
                                KindName{QV_MidiTrigger::Kind::Program, "program"}};

QString noteName(uint8_t note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Octaves start at -1: note 60 has remainder 0 and 60 / 12 - 1 = 4, giving C4.
    return QString::fromLatin1(names[note % 12]) + QString::number(int(note / 12) - 1);
}

} // namespace

QV_MidiTrigger QV_MidiTrigger::of(const QV_MidiEvent& event)
{
    QV_MidiTrigger trigger;
    switch (event.kind) {
    case QV_MidiEvent::Kind::NoteOn:
    case QV_MidiEvent::Kind::NoteOff:
        trigger.kind = Kind::Note;
        break;
    case QV_MidiEvent::Kind::ControlChange:
        trigger.kind = Kind::Controller;
        break;
    case QV_MidiEvent::Kind::ProgramChange:
        trigger.kind = Kind::Program;
        break;
    }
    // The event's value is left out, so a note matches at any velocity and a note-off equals its
    // note-on; handleEvent checks for a press before it asks.
    trigger.channel = event.channel;
    trigger.number = event.number;
    return trigger;
}

QString QV_MidiTrigger::toText() const
{
    for (const KindName& name : kKindNames)
        if (name.kind == kind)
            return QStringLiteral("%1 %2 %3").arg(QLatin1String(name.word)).arg(channel + 1).arg(number);
    return {};
}

std::optional<QV_MidiTrigger> QV_MidiTrigger::fromText(const QString& text)
{
    const QStringList words = text.simplified().split(QLatin1Char(' '));
    if (words.size() != 3)
        return std::nullopt;
    bool channelOk = false, numberOk = false;
    const int channel = words[1].toInt(&channelOk);
    const int number = words[2].toInt(&numberOk);
    // The ranges are checked while the values are still ints; narrowed to uint8_t first, a number
    // of 256 would pass as 0.
    if (!channelOk || !numberOk || channel < 1 || channel > 16 || number < 0 || number > 127)
        return std::nullopt;
    for (const KindName& name : kKindNames)
        if (words[0] == QLatin1String(name.word))
            return QV_MidiTrigger{name.kind, uint8_t(channel - 1), uint8_t(number)};
    return std::nullopt;
}

QString QV_MidiTrigger::description() const
{
    const QString channelText = QCoreApplication::translate("QV_MidiTrigger", "channel %1").arg(channel + 1);
    switch (kind) {
    case Kind::Note:
        return QCoreApplication::translate("QV_MidiTrigger", "Note %1 (%2)").arg(noteName(number), channelText);
    case Kind::Controller:
        return QCoreApplication::translate("QV_MidiTrigger", "Controller %1 (%2)").arg(number).arg(channelText);
    case Kind::Program:
        // Programs are shown counting from 1, so number 5 reads "Program 6" here while toText
        // writes 5.
        return QCoreApplication::translate("QV_MidiTrigger", "Program %1 (%2)").arg(number + 1).arg(channelText);
    }
    return {};
}
