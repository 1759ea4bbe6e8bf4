// A loop over a steady tone, recorded from the sink: the wraps are seamless at normal speed and
// through the stretcher, with loop points placed away from the tone's zero crossings.
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"
#include "support/wave_steps.h"
#include "transport/transport_harness.h"

#include <algorithm>
#include <cmath>

using namespace qvtest;

namespace {

class LoopWrapPulse : public ::testing::TestWithParam<float> {};

TEST_P(LoopWrapPulse, NoWrapStepsTheWaveformMoreThanTwiceTheTonesOwnStep)
{
    const float speed = GetParam();
    TransportHarness t(/*offline=*/false);
    ToneFile spec;
    spec.seconds = 8.0;
    spec.frequencies = {440.0};
    const QString path = t.home.home() + "/tone.wav";
    ASSERT_EQ(writeToneFile(path, spec), QString());

    SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    waitFor([] { return false; }, 2000); // the idle null sink wakes up
    ASSERT_EQ(t.load(trackForFile(path), /*playing=*/false), 0);
    t.controller->setPlaybackSpeedPct(speed);
    // 440 Hz at 44,100 Hz crosses zero every 50.1 frames: A lies 0.3 of a cycle into one, B 0.64
    // into another, so a plain cut would jump from +0.95 to -0.77 of the amplitude.
    t.controller->setLoopStartFrame(44130);
    t.controller->setLoopEndFrame(60000);
    t.controller->setIsLooping(true);
    t.controller->setCurrentFrame(44130);
    t.controller->setIsRunning(true);
    waitFor([] { return false; }, 4000);
    t.controller->setIsRunning(false);
    const std::vector<float> left = recorder.stop();

    const SoundingSpan span = soundingSpan(left.data(), left.size(), 0.05f);
    ASSERT_LT(span.first + 88200, span.last) << "nothing was heard";
    // Away from the start and the stop of the playback: the first half second through the
    // stretcher is where a busy machine makes the server run dry, which is not a seam.
    const size_t from = span.first + 26460, to = span.last - 4410;
    const double amplitude = std::sqrt(2.0) * rmsLevel(left.data() + from, to - from);
    // Each stretch of one loop's length holds one wrap. A seam that clicks does so on every
    // pass; a block lost once by a loaded server or recorder is not a seam, so the typical pass
    // is what counts.
    const size_t pass = size_t(15870 / (speed / 100.0f));
    std::vector<double> ratios;
    for (size_t at = from; at + pass <= to; at += pass)
        ratios.push_back(largestStep(left.data(), at, at + pass) / toneStep(amplitude, 440.0, 44100.0));
    ASSERT_GE(ratios.size(), 3u);
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    EXPECT_LE(ratio, 2.0) << "at " << speed << " %";
    EXPECT_GT(ratio, 0.8); // the measure sees the tone itself
}

INSTANTIATE_TEST_SUITE_P(Speeds, LoopWrapPulse, ::testing::Values(100.0f, 60.0f),
                         [](const ::testing::TestParamInfo<float>& info) { return "speed" + std::to_string(int(info.param)); });

} // namespace
