// The count-in recorded from the sink: four clicks at the song's tempo at the current speed,
// the song held silent meanwhile, and its first sound on the beat after the last click; and a
// count-in before each repeat of a loop, after the whole repeat.
#include "audio/engine/QV_AudioEngine.h"
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"
#include "transport/transport_harness.h"

#include <cmath>
#include <vector>

using namespace qvtest;

namespace {

TEST(CountInPulse, ClicksAtTheTempoAtTheSpeedThenTheSongOnTheNextBeat)
{
    TransportHarness t(/*offline=*/false);
    ToneFile spec;
    spec.seconds = 6.0;
    spec.frequencies = {440.0};
    spec.amplitude = 0.5;
    const QString path = t.home.home() + "/tone.wav";
    ASSERT_EQ(writeToneFile(path, spec), QString());
    ASSERT_EQ(t.load(trackForFile(path), /*playing=*/false), 0);

    SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    waitFor([] { return false; }, 2000); // the idle null sink wakes up
    // A song of 120 BPM at 75 %: 90 beats a minute, 29,400 frames apart.
    t.controller->setPlaybackSpeedPct(75);
    const double beat = QV_PracticeStageUnit::beatFramesAt(120, 75);
    QV_PracticeStageUnit* stage = QV_AudioEngine::shared().practiceStage();
    ASSERT_NE(stage, nullptr);
    stage->setClickVolume(0.9f);
    stage->armCountIn(4, beat);
    t.controller->setIsRunning(true);
    waitFor([] { return false; }, 4000);
    t.controller->setIsRunning(false);
    const std::vector<float> left = recorder.stop();

    // Sounds that start after a tenth of a second of quiet: the four clicks, then the song.
    const std::vector<size_t> starts = soundStarts(left, 0.1f, 4410);
    ASSERT_GE(starts.size(), 5u) << "four clicks and the song were heard";
    for (int click = 1; click < 4; ++click)
        EXPECT_NEAR(double(starts[size_t(click)] - starts[size_t(click - 1)]), beat, 44.1)
            << "click " << click << " is a beat after the one before (within 1 ms)";
    const double songAfterLastClick = double(starts[4]) - double(starts[3]);
    EXPECT_NEAR(songAfterLastClick, beat, 44.1) << "the song starts on the beat after the last click (within 1 ms)";
    // Between the clicks nothing of the song is heard.
    for (size_t n = starts[0]; n + QV_PracticeStageUnit::kClickFrames < starts[3]; ++n) {
        const double into = std::fmod(double(n - starts[0]), beat);
        if (into > QV_PracticeStageUnit::kClickFrames + 10 && into < beat - 10) {
            ASSERT_LT(std::fabs(left[n]), 0.01f) << "sound between the clicks at " << n;
        }
    }
}

// The first frame from `from` on where a quiet song is heard.
size_t quietSoundFrom(const std::vector<float>& x, size_t from)
{
    while (from < x.size() && std::fabs(x[from]) < 0.02f)
        ++from;
    return from;
}

TEST(CountInPulse, BeforeEachRepeatTheClicksComeAfterTheWholeRepeatAndTheSongOnTheBeat)
{
    TransportHarness t(/*offline=*/false);
    ToneFile spec;
    spec.seconds = 8.0;
    spec.frequencies = {440.0};
    spec.amplitude = 0.05; // only the clicks pass 0.3
    const QString path = t.home.home() + "/quiet.wav";
    ASSERT_EQ(writeToneFile(path, spec), QString());
    ASSERT_EQ(t.load(trackForFile(path), /*playing=*/false), 0);

    SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    waitFor([] { return false; }, 2000); // the idle null sink wakes up
    // A loop of one second at 75 %, two clicks of a 120 BPM song before each repeat.
    t.controller->setPlaybackSpeedPct(75);
    t.controller->setLoop(44100, 88200);
    t.controller->setCurrentFrame(44100);
    const double beat = QV_PracticeStageUnit::beatFramesAt(120, 75);
    const double loop = 44100 / 0.75;
    QV_PracticeStageUnit* stage = QV_AudioEngine::shared().practiceStage();
    ASSERT_NE(stage, nullptr);
    stage->setClickVolume(0.9f);
    stage->setRepeatCountIn(2, QV_PracticeStageUnit::beatFramesAt(120, 100));
    t.controller->setIsRunning(true);
    waitFor([] { return false; }, 4600);
    t.controller->setIsRunning(false);
    stage->setRepeatCountIn(0, 0);
    const std::vector<float> left = recorder.stop();

    const std::vector<size_t> clicks = soundStarts(left, 0.3f, 4410);
    ASSERT_GE(clicks.size(), 3u) << "the count-in after the first repeat and the first click of the next";
    EXPECT_NEAR(double(clicks[1] - clicks[0]), beat, 44.1) << "the clicks a beat apart (within 1 ms)";
    const size_t song = quietSoundFrom(left, clicks[1] + QV_PracticeStageUnit::kClickFrames);
    EXPECT_NEAR(double(song - clicks[1]), beat, 44.1) << "the repeat on the beat after the last click (within 1 ms)";
    EXPECT_NEAR(double(clicks[2]) - double(song), loop, 0.06 * 44100) << "the next count-in after the whole repeat";
    for (size_t n = clicks[0] + QV_PracticeStageUnit::kClickFrames; n + 5 < clicks[1]; ++n)
        ASSERT_LT(std::fabs(left[n]), 0.02f) << "nothing of the song between the clicks, at " << n;
}

} // namespace
