// A loop over a steady tone, recorded from the sink: the wraps are seamless at normal speed and
// through the stretcher, with loop points placed away from the tone's zero crossings.
#include "support/sink_recorder.h"
#include "support/wave_steps.h"
#include "transport/transport_harness.h"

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

    // Each stretch of one loop's length holds one wrap.
    const LoopWrapSteps steps = loopWrapSteps(left, size_t(15870 / (speed / 100.0f)), 440.0, 44100.0);
    ASSERT_GE(steps.passes, 3u) << "nothing was heard";
    EXPECT_LE(steps.typical, 2.0) << "at " << speed << " %";
    EXPECT_GT(steps.typical, 0.8); // the measure sees the tone itself
}

INSTANTIATE_TEST_SUITE_P(Speeds, LoopWrapPulse, ::testing::Values(100.0f, 60.0f),
                         [](const ::testing::TestParamInfo<float>& info) { return "speed" + std::to_string(int(info.param)); });

} // namespace
