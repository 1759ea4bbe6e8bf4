// Playback through the sound server while every core is busy: 40 s of a tone at 75 % speed
// (the stretcher at work) recorded from the sink holds no gap and no break.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_ThreadPriority.h"
#include "support/core_load.h"
#include "support/dropouts.h"
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr double kRate = 44100.0;
constexpr double kTone = 440.0;
} // namespace

TEST(EngineDropoutPulse, FortySecondsAtSeventyFivePercentUnderFullLoadHaveNoDropout)
{
    // Recordings through PipeWire's resampler are not exact on a busy machine (a tone played with
    // paplay came back up to 1 % sharp), and the few breaks counted there could not be told
    // apart from the recording's own.
    if (!qvtest::recordingsKeepTheirRate())
        GTEST_SKIP() << "recordings through PipeWire are not exact enough to count dropouts";
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    QV_ComponentRegistry::shared().registerDefaultComponents();
    engine.setFollowsDefaultDevice(false);
    ASSERT_EQ(engine.buildAudioChain(), QVStatus::noErr);

    const uint64_t frames = uint64_t(36 * kRate);
    QV_SampleStore& store = engine.store();
    for (int ch = 0; ch < 2; ++ch) {
        store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
        for (uint64_t n = 0; n < frames; ++n)
            store.channelBuffers[ch][n] = 0.5f * float(std::sin(2.0 * M_PI * kTone * double(n) / kRate));
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
    engine.setCurrentFrame(0);
    engine.setPlaybackRate(0.75f);

    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    QThread::msleep(2000); // a fresh stream on an idle sink may be silent this long
    {
        qvtest::CoreLoad load;
        engine.setIsRunning(true);
        QThread::msleep(40000);
        EXPECT_TRUE(engine.isRunning()) << "the song ended early";
        engine.setIsRunning(false);
    }
    QThread::msleep(300);
    const std::vector<float> recorded = recorder.stop();
    engine.releaseBuffers();

    const std::vector<qvtest::Dropout> dropouts = qvtest::findDropouts(recorded, kRate, kTone, 0.5);
    EXPECT_GT(recorded.size(), size_t(40 * kRate));
    std::string where;
    for (const qvtest::Dropout& dropout : dropouts)
        where += " " + std::to_string(dropout.at) + " (" + std::to_string(dropout.length) + " silent)";
    EXPECT_TRUE(dropouts.empty()) << dropouts.size() << " dropouts, at samples" << where;
}
