// Loop edges typed in the panel, heard through the sound server: a song that sounds for its
// first 3 s and is silent after, looped from 2 s to 4 s, is recorded as 1 s of tone and 1 s of
// silence over and over; B typed as 3.5 s while it plays shortens every silence to half a second.
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"
#include "support/sink_recorder.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>

namespace {

// The lengths, in frames, of the silent stretches between sounding ones (judged in 10 ms steps).
std::vector<size_t> silences(const std::vector<float>& left)
{
    constexpr size_t step = 441;
    std::vector<size_t> runs;
    size_t silentFor = 0;
    bool heard = false;
    for (size_t at = 0; at + step <= left.size(); at += step) {
        float loudest = 0;
        for (size_t k = at; k < at + step; ++k)
            loudest = std::max(loudest, std::fabs(left[k]));
        if (loudest < 0.02f) {
            silentFor += step;
            continue;
        }
        if (heard && silentFor > 0)
            runs.push_back(silentFor);
        heard = true;
        silentFor = 0;
    }
    return runs; // the silence after the last sound is not a stretch between sounds
}

TEST(LoopEdgesPulse, TypedEdgesAreWhereTheRecordedLoopWraps)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    qvtest::ToneFile tone;
    tone.seconds = 8.0;
    tone.silentFrom = 3.0;
    const QString song = songs.filePath("song.wav");
    ASSERT_EQ(qvtest::writeToneFile(song, tone), QString());
    qvtest::PracticeHarness harness(home.programFolder(), /*offline=*/false);

    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    qvtest::waitFor([] { return false; }, 2000); // the idle null sink wakes up
    ASSERT_EQ(harness.load(qvtest::practiceTrack(song)), QVStatus::noErr);
    ASSERT_TRUE(harness.practice->setLoopFrames(0, 4 * 44100));
    harness.typeInto(harness.panel->startField(), "0:02.000");
    ASSERT_EQ(QV_AudioEngine::shared().loopStartFrame(), 2u * 44100u);
    harness.controller->setCurrentFrame(2 * 44100);
    harness.controller->setPlaying(true);
    qvtest::waitFor([] { return false; }, 4500);
    harness.typeInto(harness.panel->endField(), "0:03.500");
    ASSERT_EQ(QV_AudioEngine::shared().loopEndFrame(), 3u * 44100u + 22050u);
    qvtest::waitFor([] { return false; }, 3500);
    harness.controller->setPlaying(false);
    const std::vector<float> left = recorder.stop();

    const std::vector<size_t> runs = silences(left);
    int longSilences = 0, shortSilences = 0;
    for (size_t run : runs) {
        if (std::abs(double(run) - 44100.0) < 3000)
            ++longSilences;
        else if (std::abs(double(run) - 22050.0) < 3000)
            ++shortSilences;
    }
    EXPECT_GE(longSilences, 1) << "B at 4 s: a second of silence each pass";
    EXPECT_GE(shortSilences, 2) << "B at 3.5 s: half a second";
    EXPECT_GE(longSilences + shortSilences + 1, int(runs.size())) << "no silence of another length";
}

} // namespace
