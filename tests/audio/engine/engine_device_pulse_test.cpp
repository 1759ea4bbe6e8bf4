// The engine's chain on the private sound server: when the default sink changes, the chain is
// rebuilt on the new sink, keeping its place, its values and whether it was playing; and the
// first build failing (an equalizer taken out of the registry) is fatal.
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_FatalBuildFailure.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_PulseOutputUnit.h"
#include "support/dropouts.h"
#include "support/sink_recorder.h"
#include "support/store_signals.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kBands[10] = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29};

void fillWithTone(uint64_t frames, double frequency)
{
    qvtest::fillStoreWith(QV_AudioEngine::shared().store(), double(frames) / 44100.0, qvtest::steadyTone(frequency));
    QV_AudioEngine::shared().setCurrentFrame(0);
}

// A tone rising 200 Hz a second from 200 Hz: its frequency tells which second of the song is heard.
constexpr double kSweepStart = 200.0, kSweepRate = 200.0;

QString playingSink()
{
    auto* output = dynamic_cast<QV_PulseOutputUnit*>(QV_AudioEngine::shared().outputUnit());
    return output ? output->sinkName() : QString();
}

class EngineDevicePulseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QV_AudioHardware::shared().setDefaultOutputDevice("a");
        QV_ComponentRegistry::shared().registerDefaultComponents();
        ASSERT_EQ(QV_AudioEngine::shared().buildAudioChain(), QVStatus::noErr);
        fillWithTone(60 * 44100, 440.0);
    }
    void switchTo(const char* sink)
    {
        const int before = engine.rebuildCount();
        ASSERT_EQ(QV_AudioHardware::shared().setDefaultOutputDevice(sink), QVStatus::noErr);
        ASSERT_TRUE(qvtest::waitFor([&] { return engine.rebuildCount() > before; }, 4000)) << "no rebuild";
    }
    QV_AudioEngine& engine = QV_AudioEngine::shared();
};
} // namespace

TEST_F(EngineDevicePulseTest, ASwitchWhilePlayingGoesOnOnTheNewSinkWithTheSameValues)
{
    qvtest::SinkRecorder recorderB("b");
    ASSERT_TRUE(recorderB.start());
    engine.setPlaybackRate(0.8f);
    engine.setPlaybackPitch(-200.0f);
    engine.setOutputVolume(0.5f);
    engine.setEqBandLevel(14, 6.0f);
    engine.setLoopStartFrame(44100);
    engine.setLoopEndFrame(50 * 44100);
    engine.setIsLooping(true);
    engine.setCurrentFrame(88200);
    engine.setIsRunning(true);
    QThread::msleep(2500);
    EXPECT_EQ(playingSink(), "a");
    const uint64_t before = engine.currentFrame();
    EXPECT_GT(before, 88200u) << "the song did not play";

    switchTo("b");
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(playingSink(), "b");
    EXPECT_EQ(engine.playbackRate(), 0.8f);
    EXPECT_EQ(engine.playbackPitch(), -200.0f);
    EXPECT_EQ(engine.outputVolume(), 0.5f);
    for (uint32_t band : kBands)
        EXPECT_EQ(engine.eqBandLevel(band), band == 14 ? 6.0f : 0.0f) << "band " << band;
    EXPECT_TRUE(engine.isLooping());
    EXPECT_EQ(engine.loopEndFrame(), 50u * 44100u);
    EXPECT_GE(engine.currentFrame(), before); // from the same place on, not from the start

    QThread::msleep(2500);
    EXPECT_GT(engine.currentFrame(), before + 44100);
    engine.setIsRunning(false);
    const std::vector<float> recorded = recorderB.stop();
    // The tone at 80 % speed and -200 cents: 440 Hz x 2^(-2/12) = 392 Hz, recorded on b.
    const auto [first, last] = qvtest::soundingSpan(recorded.data(), recorded.size(), 0.02f);
    ASSERT_LT(first + 44100, last) << "nothing was recorded on b";
    const size_t mid = first + (last - first) / 4;
    EXPECT_NEAR(qvtest::estimateFrequency(recorded.data() + mid, (last - first) / 2, 44100.0), 392.0,
                392.0 * std::max(0.01, qvtest::recordedPitchTolerance()));
}

TEST_F(EngineDevicePulseTest, PausedStaysPausedAndTwoSwitchesRebuildTwice)
{
    engine.setIsRunning(false);
    engine.setPlaybackRate(1.25f);
    engine.setEqBandLevel(29, -9.0f);
    engine.setCurrentFrame(123456);
    const int before = engine.rebuildCount();
    const char* next = playingSink() == "a" ? "b" : "a";
    const char* back = playingSink() == "a" ? "a" : "b";
    switchTo(next);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.currentFrame(), 123456u);
    EXPECT_EQ(engine.playbackRate(), 1.25f);
    EXPECT_EQ(engine.eqBandLevel(29), -9.0f);
    switchTo(back);
    QThread::msleep(300);
    qvtest::waitFor([] { return false; }, 200); // let any stray rebuild through
    EXPECT_EQ(engine.rebuildCount(), before + 2);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(playingSink(), back);
}

TEST_F(EngineDevicePulseTest, TwentySwitchesTwoHundredMsApartLeaveNoGapOverFiftyMs)
{
    engine.setIsRunning(false);
    engine.setIsLooping(false);
    engine.setPlaybackRate(1.0f);
    engine.setPlaybackPitch(0.0f);
    engine.setOutputVolume(0.9f);
    for (uint32_t band : kBands) // the top band lies far above the sweep: its level stays
        engine.setEqBandLevel(band, band == 29 ? -6.0f : 0.0f);
    if (playingSink() != "a")
        switchTo("a");
    qvtest::fillStoreWith(engine.store(), 12, qvtest::risingTone(kSweepStart, kSweepRate));
    engine.setCurrentFrame(0);
    qvtest::SinkRecorder recorderA("a"), recorderB("b");
    ASSERT_TRUE(recorderA.start());
    ASSERT_TRUE(recorderB.start());
    qvtest::waitFor([] { return false; }, 2000);
    const int rebuildsBefore = engine.rebuildCount();
    engine.setIsRunning(true);
    qvtest::waitFor([] { return false; }, 1000);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(QV_AudioHardware::shared().setDefaultOutputDevice(i % 2 == 0 ? "b" : "a"), QVStatus::noErr);
        qvtest::waitFor([] { return false; }, 200);
    }
    qvtest::waitFor([] { return false; }, 1000);
    const uint64_t reached = engine.currentFrame();
    EXPECT_TRUE(engine.isRunning());
    engine.setIsRunning(false);
    const std::vector<float> onA = recorderA.stop(), onB = recorderB.stop();

    EXPECT_GT(engine.rebuildCount(), rebuildsBefore);
    EXPECT_EQ(playingSink(), "a");
    // Six seconds of playing: the song went on through the switches, not held back by them.
    EXPECT_GT(reached, uint64_t(5.5 * 44100)) << "the song did not advance through the switches";
    for (const auto* recorded : {&onA, &onB}) {
        const auto [first, last] = qvtest::soundingSpan(recorded->data(), recorded->size(), 0.2f);
        ASSERT_LT(first + 44100 / 10, last) << "a sink heard nothing of the song";
        EXPECT_LE(std::abs(qvtest::largestSweepJump(*recorded, 44100.0, kSweepStart, kSweepRate)), 0.050)
            << "a gap or a skip at a switch, seconds, on " << (recorded == &onA ? "a" : "b");
    }
    EXPECT_EQ(engine.playbackRate(), 1.0f);
    EXPECT_EQ(engine.playbackPitch(), 0.0f);
    EXPECT_EQ(engine.outputVolume(), 0.9f);
    for (uint32_t band : kBands)
        EXPECT_EQ(engine.eqBandLevel(band), band == 29 ? -6.0f : 0.0f) << "band " << band;
    engine.setEqBandLevel(29, 0.0f);
    engine.setOutputVolume(1.0f);
    fillWithTone(60 * 44100, 440.0);
}

TEST_F(EngineDevicePulseTest, TheEndOfASongStopsTheOutputFromTheServersThread)
{
    // The stop asked for inside the render call must not wait for the server: the song ends,
    // the output stops, and it can be started again at once.
    engine.setIsRunning(false);
    engine.setIsLooping(false);
    engine.setPlaybackRate(1.0f);
    engine.setPlaybackPitch(0.0f);
    fillWithTone(44100, 440.0);
    engine.setTrackHasEnded(false);
    engine.setIsRunning(true);
    ASSERT_TRUE(qvtest::waitFor([&] { return engine.trackHasEnded(); }, 6000)) << "the song did not end";
    EXPECT_FALSE(engine.isRunning());
    // 2 x N before the end, N being the size of the call that ended it (a slice of at most 512).
    const uint64_t left = 44100u - engine.currentFrame();
    EXPECT_LE(left, 2u * QV_PulseOutputUnit::kSliceFrames);
    EXPECT_GT(left, 0u);
    EXPECT_EQ(left % 2, 0u);
    engine.setTrackHasEnded(false);
    engine.setIsRunning(true); // in the ended state the next render call ends it again
    EXPECT_TRUE(qvtest::waitFor([&] { return engine.trackHasEnded() && !engine.isRunning(); }, 3000));
    fillWithTone(60 * 44100, 440.0);
}

TEST(EngineFatalPath, NoEqualizerComponentShowsTheAlertAndTerminates)
{
    QV_ComponentRegistry::shared().unregisterComponent(QV_AudioComponent::graphicEQ);
    QString description, suggestion;
    bool terminated = false;
    QV_FatalBuildFailure::setAlertFunction([&](const QString& d, const QString& s) {
        description = d;
        suggestion = s;
    });
    QV_FatalBuildFailure::setTerminateFunction([&] { terminated = true; });
    const QV_Status status = QV_FatalBuildFailure::buildAudioChainOrTerminate();
    EXPECT_NE(status, QVStatus::noErr);
    EXPECT_EQ(description, QString("Quaverly cannot build its audio system. (Error %1)").arg(status));
    EXPECT_EQ(suggestion, "The program will now terminate");
    EXPECT_TRUE(terminated);
    QV_FatalBuildFailure::setAlertFunction({});
    QV_FatalBuildFailure::setTerminateFunction({});
    QV_ComponentRegistry::shared().registerDefaultComponents();
}
