// The parser against the byte streams devices really send: running status, system-exclusive data,
// real-time bytes in the middle of a message, and broken or cut-off messages.
#include "midi/QV_MidiParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = QV_MidiEvent::Kind;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<QV_MidiEvent>;

Events parse(QV_MidiParser& parser, const Bytes& bytes)
{
    Events events;
    parser.feed(bytes.data(), bytes.size(), [&](const QV_MidiEvent& e) { events.push_back(e); });
    return events;
}

struct Case {
    const char* what;
    Bytes bytes;
    Events expected;
};

const Case kCases[] = {
    {"note on", {0x90, 60, 100}, {{Kind::NoteOn, 0, 60, 100}}},
    {"note on with velocity 0 is a note off", {0x93, 60, 0}, {{Kind::NoteOff, 3, 60, 0}}},
    {"note off", {0x8F, 61, 40}, {{Kind::NoteOff, 15, 61, 40}}},
    {"running status", {0xB0, 7, 1, 7, 2, 7, 3},
     {{Kind::ControlChange, 0, 7, 1}, {Kind::ControlChange, 0, 7, 2}, {Kind::ControlChange, 0, 7, 3}}},
    {"program change takes one data byte and runs on", {0xC2, 5, 6},
     {{Kind::ProgramChange, 2, 5, 0}, {Kind::ProgramChange, 2, 6, 0}}},
    {"system-exclusive data is skipped", {0xF0, 0x7E, 0x10, 0x90, 0xF7, 0x90, 64, 90}, {{Kind::NoteOn, 0, 64, 90}}},
    {"an unterminated system-exclusive message ends at the next status", {0xF0, 1, 2, 3, 0xB1, 64, 127},
     {{Kind::ControlChange, 1, 64, 127}}},
    {"data after system-exclusive has no running status", {0x90, 60, 1, 0xF0, 1, 0xF7, 60, 2}, {{Kind::NoteOn, 0, 60, 1}}},
    {"real-time bytes inside a message change nothing", {0x90, 0xF8, 60, 0xFE, 100}, {{Kind::NoteOn, 0, 60, 100}}},
    {"data with no status before it is dropped", {60, 100, 0xB0, 1, 2}, {{Kind::ControlChange, 0, 1, 2}}},
    {"a message cut short by a new status is dropped", {0x90, 60, 0xB0, 64, 0}, {{Kind::ControlChange, 0, 64, 0}}},
    {"system common messages cancel running status", {0xB0, 1, 2, 0xF3, 4, 1, 2}, {{Kind::ControlChange, 0, 1, 2}}},
    {"pitch bend and aftertouch are read past", {0xE0, 0, 64, 0xA0, 60, 10, 0xD0, 5, 0x90, 1, 1},
     {{Kind::NoteOn, 0, 1, 1}}},
    {"nothing", {}, {}},
    {"only status bytes", {0x90, 0xB0, 0xC0, 0xF0, 0xF7, 0xFF}, {}},
};

TEST(MidiParser, ReadsEveryKindOfStream)
{
    for (const Case& c : kCases) {
        QV_MidiParser parser;
        EXPECT_EQ(parse(parser, c.bytes), c.expected) << c.what;
    }
}

// A device's stream arrives in pieces wherever the system cuts it: one byte at a time gives the
// same messages as the whole at once.
TEST(MidiParser, StreamCutAnywhereGivesTheSameMessages)
{
    for (const Case& c : kCases) {
        QV_MidiParser whole, bytewise;
        Events pieces;
        for (uint8_t b : c.bytes)
            for (const QV_MidiEvent& e : parse(bytewise, {b}))
                pieces.push_back(e);
        EXPECT_EQ(pieces, parse(whole, c.bytes)) << c.what;
    }
}

// Every byte sequence of a noisy line, fed in, makes only well-formed messages.
TEST(MidiParser, RandomBytesMakeOnlyValidMessages)
{
    QV_MidiParser parser;
    uint32_t state = 12345;
    Bytes noise(200000);
    for (uint8_t& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    size_t count = 0;
    parser.feed(noise.data(), noise.size(), [&](const QV_MidiEvent& e) {
        ++count;
        EXPECT_LT(e.channel, 16);
        EXPECT_LT(e.number, 128);
        EXPECT_LT(e.value, 128);
        if (e.kind == Kind::NoteOn) {
            EXPECT_GT(e.value, 0);
        }
    });
    EXPECT_GT(count, 0u);
}

} // namespace
