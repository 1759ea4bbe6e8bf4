// The hand-over from the MIDI thread to the main thread: a flood of controller values reaches the
// main thread as the last value per controller, presses are never merged, and a full ring drops
// the newest messages instead of waiting.
#include "midi/QV_MidiInbox.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>
#include <vector>

namespace {

using Kind = QV_MidiEvent::Kind;

struct Received {
    std::vector<QV_MidiEvent> events;
    std::vector<QV_MidiEvent> controllers;
    explicit Received(QV_MidiInbox& inbox)
    {
        QObject::connect(&inbox, &QV_MidiInbox::eventArrived, [this](const QV_MidiEvent& e) { events.push_back(e); });
        QObject::connect(&inbox, &QV_MidiInbox::controllerMoved, [this](uint8_t ch, uint8_t cc, uint8_t v) {
            controllers.push_back({Kind::ControlChange, ch, cc, v});
        });
    }
};

TEST(MidiInbox, FloodFromAnotherThreadArrivesAsTheLastValueOfEachController)
{
    QV_MidiInbox inbox;
    Received received(inbox);
    std::thread midi([&] {
        for (int i = 0; i < 10000; ++i) {
            inbox.post({Kind::ControlChange, 0, 7, uint8_t(i % 64)});   // stays below the middle
            inbox.post({Kind::ControlChange, 2, 11, uint8_t(i % 50)});
        }
        inbox.post({Kind::ControlChange, 0, 7, 33});
        inbox.post({Kind::ControlChange, 2, 11, 44});
    });
    midi.join();
    ASSERT_TRUE(qvtest::eventually([&] { return !received.controllers.empty(); })) << "the eventfd woke the main thread";
    QCoreApplication::processEvents();
    // One value per controller and turn, and the last one sent.
    EXPECT_LE(received.controllers.size(), 4u);
    const std::vector<QV_MidiEvent> last(received.controllers.end() - 2, received.controllers.end());
    EXPECT_EQ(last, (std::vector<QV_MidiEvent>{{Kind::ControlChange, 0, 7, 33}, {Kind::ControlChange, 2, 11, 44}}));
    EXPECT_TRUE(received.events.empty()) << "no controller crossed its middle";
}

TEST(MidiInbox, PressesAndPedalCrossingsAreKeptInOrder)
{
    QV_MidiInbox inbox;
    Received received(inbox);
    inbox.post({Kind::NoteOn, 0, 60, 100});
    inbox.post({Kind::ControlChange, 0, 64, 127}); // pedal down
    inbox.post({Kind::ControlChange, 0, 64, 120}); // still down: no new crossing
    inbox.post({Kind::ControlChange, 0, 64, 0});   // up
    inbox.post({Kind::ProgramChange, 1, 3, 0});
    inbox.drain();
    EXPECT_EQ(received.events, (std::vector<QV_MidiEvent>{{Kind::NoteOn, 0, 60, 100},
                                                          {Kind::ControlChange, 0, 64, 127},
                                                          {Kind::ControlChange, 0, 64, 0},
                                                          {Kind::ProgramChange, 1, 3, 0}}));
    EXPECT_EQ(received.controllers, (std::vector<QV_MidiEvent>{{Kind::ControlChange, 0, 64, 0}}));
}

TEST(MidiInbox, FullRingDropsTheNewestWithoutWaiting)
{
    QV_MidiInbox inbox;
    Received received(inbox);
    const size_t sent = QV_MidiInbox::kRingSize + 500;
    for (size_t i = 0; i < sent; ++i)
        inbox.post({Kind::NoteOn, 0, uint8_t(i % 128), 1});
    inbox.drain();
    ASSERT_EQ(received.events.size(), QV_MidiInbox::kRingSize);
    EXPECT_EQ(inbox.droppedCount(), 500u);
    EXPECT_EQ(received.events.front().number, 0);
    // After a drain there is room again.
    inbox.post({Kind::NoteOn, 0, 99, 1});
    inbox.drain();
    EXPECT_EQ(received.events.back().number, 99);
}

} // namespace
