// The playback controller through the real sound-server output: a song started with the play
// button is heard at the default sink, and pausing silences it.
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"
#include "transport/transport_harness.h"

#include <QAbstractButton>

#include <algorithm>
#include <cmath>

using namespace qvtest;

namespace {

size_t firstLoudSample(const std::vector<float>& samples, size_t from = 0)
{
    for (size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 0.01f)
            return i;
    return samples.size();
}

TEST(AudioControllerPulse, PlayIsHeardAtTheSinkAndPauseSilencesIt)
{
    TransportHarness t(/*offline=*/false);
    ToneFile spec;
    spec.seconds = 4.0;
    spec.frequencies = {440.0};
    const QString path = t.home.home() + "/tone.wav";
    ASSERT_EQ(writeToneFile(path, spec), QString());

    SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    waitFor([] { return false; }, 2000); // the idle null sink wakes up

    ASSERT_EQ(t.load(trackForFile(path), /*playing=*/false), 0);
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(t.controller->isRunning());
    QTest::mouseClick(t.view->playPauseButton(), Qt::LeftButton);
    EXPECT_TRUE(t.controller->isRunning());
    waitFor([] { return false; }, 1000);
    QTest::mouseClick(t.view->playPauseButton(), Qt::LeftButton);
    EXPECT_FALSE(t.controller->isRunning());
    const uint64_t pausedAt = t.controller->currentFrame();
    waitFor([] { return false; }, 700);
    const std::vector<float> left = recorder.stop();

    const size_t start = firstLoudSample(left);
    ASSERT_LT(start + 22050, left.size()) << "nothing was heard";
    EXPECT_NEAR(estimateFrequency(left.data() + start + 2205, 17640, 44100.0), 440.0, 2.0);
    // The last 300 ms, well after the pause, are silent; the position stayed where it was.
    ASSERT_GT(left.size(), size_t(13230));
    EXPECT_LT(peakLevel(left.data() + left.size() - 13230, 13230), 1e-3);
    EXPECT_EQ(t.controller->currentFrame(), pausedAt);
    EXPECT_GT(pausedAt, 22050u);
}

} // namespace
