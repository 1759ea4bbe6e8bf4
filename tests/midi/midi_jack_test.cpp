// MIDI through a real port: a private JACK server on its dummy driver, a test device that sends
// notes and controllers on it, and the program's inputs and mappings listening. Learning and using
// a mapping, a flood of controller values, a device pulled out in the middle of a press and
// plugged back, and messages a broken device might send.
#include "midi/QV_MidiInputs.h"
#include "midi/QV_MidiMapper.h"
#include "platform/defaults/QV_ControlsFile.h"
#include "support/controller_flood.h"
#include "support/eventually.h"
#include "support/midi_sender.h"
#include "support/private_jack_server.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>

#include <memory>

namespace {

class MidiJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jack.start()) << "jackd with the dummy driver did not start";
        sender = std::make_unique<qvtest::MidiSender>();
        ASSERT_TRUE(sender->isOpen());
        inputs = std::make_unique<QV_MidiInputs>();
        ASSERT_TRUE(inputs->systemNames().contains(QStringLiteral("JACK")));
        ASSERT_TRUE(waitUntilListening()) << "the device's port was not picked up; inputs: "
                                          << inputs->inputNames().join(", ").toStdString();
        setA.setObjectName(QStringLiteral("loop.setA"));
        reset.setObjectName(QStringLiteral("speed.reset"));
        mapper = std::make_unique<QV_MidiMapper>(inputs.get(), [this] { return QList<QAction*>{&setA, &reset}; });
        mapper->addContinuousTarget(QStringLiteral("speed"), QStringLiteral("Speed"),
                                    [this](double fraction) { speedFractions.push_back(fraction); });
        mapper->loadStoredMappings();
    }

    void TearDown() override
    {
        mapper.reset();
        inputs.reset();
        sender.reset();
    }

    // JACK makes a new connection live at one of its next cycles: what a device sends before that
    // goes nowhere. Once the port is in the list, a controller nothing uses is sent until it
    // comes through.
    bool waitUntilListening()
    {
        if (!qvtest::eventually([&] { return inputs->inputNames().contains(sender->inputName()); }))
            return false;
        bool heard = false;
        const auto connection = QObject::connect(inputs.get(), &QV_MidiInputs::controllerMoved,
                                                 [&](uint8_t channel, uint8_t controller, uint8_t) {
                                                     heard |= channel == 15 && controller == 119;
                                                 });
        for (int tries = 0; tries < 100 && !heard; ++tries) {
            sender->controlChange(15, 119, uint8_t(tries % 64));
            QTest::qWait(20);
        }
        QObject::disconnect(connection);
        return heard;
    }

    // Learns id from what send() sends; true when the mapping took.
    template <class Send>
    bool learn(const QString& id, Send&& send)
    {
        QSignalSpy learned(mapper.get(), &QV_MidiMapper::learned);
        mapper->learn(id);
        send();
        return qvtest::eventually([&] { return learned.count() == 1; });
    }

    qvtest::TempHome home;
    qvtest::PrivateJackServer jack;
    std::unique_ptr<qvtest::MidiSender> sender;
    std::unique_ptr<QV_MidiInputs> inputs;
    std::unique_ptr<QV_MidiMapper> mapper;
    QAction setA, reset;
    std::vector<double> speedFractions;
};

TEST_F(MidiJackTest, LearnedNotePedalAndControllerDriveTheirActions)
{
    QSignalSpy setATriggered(&setA, &QAction::triggered);
    QSignalSpy resetTriggered(&reset, &QAction::triggered);

    ASSERT_TRUE(learn(QStringLiteral("loop.setA"), [&] { sender->noteOn(0, 60); }));
    EXPECT_EQ(setATriggered.count(), 0) << "the note that teaches does not also trigger";
    ASSERT_TRUE(learn(QStringLiteral("speed.reset"), [&] { sender->controlChange(1, 64, 127); }));
    sender->controlChange(1, 64, 0);
    QTest::qWait(100); // the pedal's release is in before the next learn listens to controllers
    ASSERT_TRUE(learn(QStringLiteral("speed"), [&] { sender->controlChange(0, 7, 10); }));

    // The note's release and other notes do nothing; the mapped note does.
    sender->noteOff(0, 60);
    sender->noteOn(0, 61);
    sender->noteOn(1, 60);
    sender->noteOn(0, 60);
    ASSERT_TRUE(qvtest::eventually([&] { return setATriggered.count() >= 1; }));
    // The pedal acts once per press, however many values it sends while down.
    for (uint8_t v : {0, 127, 126, 127, 0, 100, 0})
        sender->controlChange(1, 64, v);
    ASSERT_TRUE(qvtest::eventually([&] { return resetTriggered.count() >= 2; }));
    sender->controlChange(0, 7, 127);
    ASSERT_TRUE(qvtest::eventually([&] { return !speedFractions.empty() && speedFractions.back() == 1.0; }));
    QTest::qWait(100);
    EXPECT_EQ(setATriggered.count(), 1);
    EXPECT_EQ(resetTriggered.count(), 2);

    // The mappings are in the controls file, and a new mapper reads them back.
    QV_MidiMapper again(nullptr, {});
    again.addContinuousTarget(QStringLiteral("speed"), QStringLiteral("Speed"), [](double) {});
    again.loadStoredMappings();
    EXPECT_EQ(again.mappings(), mapper->mappings());
    EXPECT_EQ(again.triggerFor(QStringLiteral("speed.reset"))->toText(), QStringLiteral("cc 2 64"));
}

// Ten thousand controller values in one second: the main thread goes on turning its event loop
// the whole time (a timer keeps firing), the speed target sees far fewer calls than values sent,
// and the last one is the last value sent.
TEST_F(MidiJackTest, FloodOfControllerValuesKeepsTheWindowResponsive)
{
    ASSERT_TRUE(learn(QStringLiteral("speed"), [&] { sender->controlChange(0, 1, 0); }));
    speedFractions.clear();
    const qvtest::ControllerFlood flood =
        qvtest::floodController(*sender, 0, 1, [](int n) { return uint8_t(n % 127); }, 127);
    ASSERT_TRUE(qvtest::eventually([&] { return !speedFractions.empty() && speedFractions.back() == 1.0; }));
    EXPECT_TRUE(flood.eventLoopKeptTurning()) << "the event loop stalled during the burst of " << flood.burstMs << " ms";
    EXPECT_LT(speedFractions.size(), 10000u / 2) << "values were not coalesced";
    EXPECT_GT(speedFractions.size(), 5u) << "the target followed the controller during the burst";
}

// Pulled out while the pedal is held: nothing waits for the release, the input goes from the
// list; plugged back in, the same mapping works without a restart.
TEST_F(MidiJackTest, DeviceUnpluggedMidPressAndPluggedBackIsPickedUp)
{
    QSignalSpy resetTriggered(&reset, &QAction::triggered);
    ASSERT_TRUE(learn(QStringLiteral("speed.reset"), [&] { sender->noteOn(0, 40); }));
    sender->noteOn(0, 40); // held...
    ASSERT_TRUE(qvtest::eventually([&] { return resetTriggered.count() == 1; }));
    const QString name = sender->inputName();
    sender.reset(); // ...and pulled out
    ASSERT_TRUE(qvtest::eventually([&] { return !inputs->inputNames().contains(name); }));

    sender = std::make_unique<qvtest::MidiSender>();
    ASSERT_TRUE(waitUntilListening());
    sender->noteOn(0, 40);
    ASSERT_TRUE(qvtest::eventually([&] { return resetTriggered.count() == 2; }));
}

// What a broken or chatty device sends through the port: system-exclusive dumps, running status,
// stray data bytes, truncated messages. The mapped note still comes through, once per press.
TEST_F(MidiJackTest, MalformedAndRunningStatusMessagesThroughThePort)
{
    QSignalSpy setATriggered(&setA, &QAction::triggered);
    ASSERT_TRUE(learn(QStringLiteral("loop.setA"), [&] { sender->noteOn(2, 50); }));
    std::vector<uint8_t> dump{0xF0, 0x7E};
    dump.resize(300, 0x11);
    dump.push_back(0xF7);
    sender->send(dump);
    sender->send({0x45, 0x12});          // data bytes with no status
    sender->send({0x92, 50});            // cut short
    sender->send({0x92, 51, 1, 50, 90}); // running status: the second note is the mapped one
    sender->send({0xFF});
    sender->send({0x92, 50, 70});
    ASSERT_TRUE(qvtest::eventually([&] { return setATriggered.count() == 2; }));
    // A system-exclusive message without its end: the MIDI library keeps what follows until an
    // end byte comes, and nothing of it is lost.
    sender->send({0xF0, 1, 2, 3});
    sender->send({0x92, 50, 70});
    sender->send({0xF7});
    sender->send({0x92, 50, 70});
    ASSERT_TRUE(qvtest::eventually([&] { return setATriggered.count() == 4; }));
    QTest::qWait(100);
    EXPECT_EQ(setATriggered.count(), 4);
}

} // namespace

// Nothing looks for servers or ports on a timer: a JACK server started after the inputs is found
// by its socket and its device by the server's news; a server that stops is let go with its
// inputs, and one started again is found again.
TEST(MidiJackServer, StartedAfterTheInputsIsFoundAndOneThatStopsIsLetGo)
{
    qvtest::TempHome home;
    qvtest::PrivateJackServer jack;
    QV_MidiInputs inputs;
    ASSERT_FALSE(inputs.systemNames().contains(QStringLiteral("JACK"))) << "no server runs yet";
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(jack.start()) << "jackd with the dummy driver did not start";
        auto sender = std::make_unique<qvtest::MidiSender>();
        ASSERT_TRUE(sender->isOpen());
        EXPECT_TRUE(qvtest::eventually([&] { return inputs.inputNames().contains(sender->inputName()); }))
            << "round " << round << "; inputs: " << inputs.inputNames().join(", ").toStdString();
        sender.reset();
        jack.stop();
        EXPECT_TRUE(qvtest::eventually([&] { return !inputs.systemNames().contains(QStringLiteral("JACK")); }))
            << "round " << round;
        EXPECT_TRUE(inputs.inputNames().isEmpty());
    }
}
