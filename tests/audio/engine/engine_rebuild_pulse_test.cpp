// Building the chain again while the sound server is pulling it (a second playback controller in
// one process, as a test or a restart of the window layout does) replaces the units safely and
// leaves the engine able to play.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <cstdlib>

TEST(EngineRebuild, BuildingAgainWhilePlayingReplacesTheUnitsSafely)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    QV_ComponentRegistry::shared().registerDefaultComponents();
    engine.setFollowsDefaultDevice(false);
    ASSERT_EQ(engine.buildAudioChain(), QVStatus::noErr);

    const uint64_t frames = 20 * 44100;
    QV_SampleStore& store = engine.store();
    for (int ch = 0; ch < 2; ++ch) {
        store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
        for (uint64_t n = 0; n < frames; ++n)
            store.channelBuffers[ch][n] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(n) / 44100.0));
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
    engine.setCurrentFrame(0);

    auto playUntilPulled = [&engine] {
        // A fresh stream on an idle null sink may wait up to two seconds for its first request.
        const uint64_t from = engine.currentFrame();
        engine.setIsRunning(true);
        for (int i = 0; i < 200 && engine.currentFrame() == from; ++i)
            QThread::msleep(20);
        return engine.currentFrame() != from;
    };
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(playUntilPulled()) << round;
        ASSERT_EQ(engine.buildAudioChain(), QVStatus::noErr) << round;
        EXPECT_FALSE(engine.isRunning()); // a new chain starts stopped
    }
    EXPECT_TRUE(playUntilPulled()); // the new chain plays
    engine.setIsRunning(false);
    engine.releaseBuffers();
}
