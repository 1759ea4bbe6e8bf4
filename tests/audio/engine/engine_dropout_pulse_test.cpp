// Playback through the sound server while every core is busy: 20 s of a tone at 75 % speed
// (the stretcher at work) recorded from the sink holds no gap and no break, and the server never
// ran out of audio. The playback benchmark does the same for 40 s.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_PulseOutputUnit.h"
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
constexpr int kPlaySeconds = 20;
} // namespace

TEST(EngineDropoutPulse, TwentySecondsAtSeventyFivePercentUnderFullLoadHaveNoDropout)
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
    auto* output = dynamic_cast<QV_PulseOutputUnit*>(engine.outputUnit());
    ASSERT_NE(output, nullptr);

    const uint64_t frames = uint64_t((kPlaySeconds * 0.75 + 2) * kRate);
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
    const uint64_t underrunsBefore = output->underrunCount();
    {
        qvtest::CoreLoad load;
        engine.setIsRunning(true);
        QThread::msleep(kPlaySeconds * 1000);
        EXPECT_TRUE(engine.isRunning()) << "the song ended early";
        engine.setIsRunning(false);
    }
    QThread::msleep(300);
    const std::vector<float> recorded = recorder.stop();
    engine.releaseBuffers();

    const std::vector<qvtest::Dropout> dropouts = qvtest::findDropouts(recorded, kRate, kTone, 0.5);
    EXPECT_GT(recorded.size(), size_t(kPlaySeconds * kRate));
    // The server's own count tells a chain that fell behind from a recording that lost a block.
    const uint64_t underruns = output->underrunCount() - underrunsBefore;
    const char* scheduling = output->rendersInRealTime() ? "real-time" : "normal";
    EXPECT_EQ(underruns, 0u) << "the server ran out of audio (rendering at " << scheduling << " priority)";
    std::string where;
    for (const qvtest::Dropout& dropout : dropouts)
        where += " " + std::to_string(dropout.at) + " (" + std::to_string(dropout.length) + " silent)";
    EXPECT_TRUE(dropouts.empty()) << dropouts.size() << " dropouts, at samples" << where << "; " << underruns
                                  << " underruns reported by the server, rendering at " << scheduling << " priority";
}
