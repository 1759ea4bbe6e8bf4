// A controller mapped to the volume sends ten thousand values in a second while a song plays
// through the sound server: the window's event loop keeps turning, the song plays on in real
// time, the sink's recording holds no gap and no break, and the volume ends at the last value
// sent. The device is a real port on a JACK server of the test's own.
#include "app/QV_Program.h"
#include "app/running_program.h"
#include "audio/QV_AudioController.h"
#include "controls/QV_HandsFree.h"
#include "midi/QV_MidiInputs.h"
#include "midi/QV_MidiMapper.h"
#include "support/controller_flood.h"
#include "support/dropouts.h"
#include "support/eventually.h"
#include "support/midi_sender.h"
#include "support/private_jack_server.h"
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

namespace {

constexpr double kRate = 44100.0;
constexpr double kTone = 440.0;
constexpr uint8_t kVolumeController = 7;

// Sends the knob's values until the program is heard to follow it: JACK makes a new connection
// live at one of its next cycles, and what a device sends before that goes nowhere.
bool knobIsHeard(qvtest::MidiSender& knob, QV_AudioController* audio)
{
    for (int tries = 0; tries < 100; ++tries) {
        const uint8_t value = uint8_t(tries % 2 ? 126 : 125);
        knob.controlChange(0, kVolumeController, value);
        if (qvtest::eventually([&] { return audio->outputVolume() == float(value) / 127.0f; }, 20))
            return true;
    }
    return false;
}

} // namespace

TEST(MidiFloodPulse, TenThousandVolumeValuesInASecondKeepTheWindowTurningAndTheSongPlaying)
{
    if (!qvtest::recordingsKeepTheirRate())
        GTEST_SKIP() << "recordings through PipeWire are not exact enough to count dropouts";
    qvtest::PrivateJackServer jack;
    ASSERT_TRUE(jack.start()) << "jackd with the dummy driver did not start";
    qvtest::MidiSender knob;
    ASSERT_TRUE(knob.isOpen());
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 20.0, kTone}},
                                   qvtest::RunningProgram::Output::SoundServer);
    ASSERT_TRUE(program.isReady());
    QV_AudioController* audio = program->audio();
    program->handsFree()->midi()->map(QString::fromLatin1(QV_HandsFree::kVolumeTarget),
                                      QV_MidiTrigger{QV_MidiTrigger::Kind::Controller, 0, kVolumeController});
    ASSERT_TRUE(qvtest::eventually([&] { return program->handsFree()->inputs()->inputNames().contains(knob.inputName()); }));

    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    qvtest::waitFor([] { return false; }, 2000); // a fresh stream on an idle sink may be silent this long
    program.startFirstSong();
    ASSERT_TRUE(qvtest::eventually([&] { return audio->isRunning(); }));
    ASSERT_TRUE(knobIsHeard(knob, audio)) << "the knob's values never reached the volume";
    qvtest::waitFor([] { return false; }, 500);

    // Small steps near full volume, so what the recording shows of them is no break in the tone.
    const uint64_t frameBefore = audio->currentFrame();
    const qvtest::ControllerFlood flood = qvtest::floodController(
        knob, 0, kVolumeController, [](int n) { return uint8_t(122 + n % 6); }, 127);
    const double playedSeconds = double(audio->currentFrame() - frameBefore) / kRate;
    EXPECT_TRUE(qvtest::eventually([&] { return audio->outputVolume() == 1.0f; })) << audio->outputVolume();
    qvtest::waitFor([] { return false; }, 500);
    const std::vector<float> heard = recorder.stop();
    audio->setIsRunning(false);

    EXPECT_TRUE(flood.eventLoopKeptTurning()) << "the event loop stalled during the burst of " << flood.burstMs << " ms";
    EXPECT_TRUE(audio->currentTrack());
    EXPECT_GT(playedSeconds, double(flood.burstMs) / 1000.0 - 0.25) << "the song did not play on during the burst";
    const auto span = qvtest::soundingSpan(heard.data(), heard.size(), 0.1f);
    ASSERT_GT(double(span.last - span.first) / kRate, double(flood.burstMs) / 1000.0) << "too little was heard";
    const std::vector<qvtest::Dropout> dropouts = qvtest::findDropouts(heard, kRate, kTone, 0.3);
    EXPECT_TRUE(dropouts.empty()) << dropouts.size() << " gaps or breaks, the first at "
                                  << double(dropouts.front().at) / kRate << " s";
}
