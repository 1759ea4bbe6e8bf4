// The count-in recorded from the sink: four clicks at the song's tempo at the current speed,
// the song held silent meanwhile, and its first sound on the beat after the last click.
#include "audio/engine/QV_AudioEngine.h"
#include "support/sink_recorder.h"
#include "transport/transport_harness.h"

#include <cmath>
#include <vector>

using namespace qvtest;

namespace {

// Where each sound begins: a sample above `level` after at least `quiet` frames below it.
std::vector<size_t> soundStarts(const std::vector<float>& x, float level, size_t quiet)
{
    std::vector<size_t> starts;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t n = 0; n < x.size(); ++n) {
        if (std::fabs(x[n]) < level)
            continue;
        if (!any || n - lastLoud > quiet)
            starts.push_back(n);
        any = true;
        lastLoud = n;
    }
    return starts;
}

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
        if (into > QV_PracticeStageUnit::kClickFrames + 10 && into < beat - 10)
            ASSERT_LT(std::fabs(left[n]), 0.01f) << "sound between the clicks at " << n;
    }
}

} // namespace
