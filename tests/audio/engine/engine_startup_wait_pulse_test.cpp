// At start-up the sound server may come up a moment after the program (at log-in): the first
// build of the chain waits for it and then plays on it; with no server at all it gives up after
// the wait with the fatal alert. A server of the test's own, started late or never.
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_FatalBuildFailure.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "support/private_sound_server.h"
#include "support/sink_recorder.h"
#include "support/store_signals.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
class EngineStartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_ComponentRegistry::shared().registerDefaultComponents();
        QV_FatalBuildFailure::setAlertFunction([this](const QString& description, const QString&) { alert = description; });
        QV_FatalBuildFailure::setTerminateFunction([this] { terminated = true; });
    }
    void TearDown() override
    {
        QV_FatalBuildFailure::setAlertFunction({});
        QV_FatalBuildFailure::setTerminateFunction({});
    }
    QString alert;
    bool terminated = false;
};
} // namespace

TEST_F(EngineStartUpTest, NoServerAtAllEndsInTheFatalAlertAfterTheWait)
{
    qvtest::PrivateSoundServer server; // never started: nothing answers where PULSE_SERVER points
    QElapsedTimer waited;
    waited.start();
    const QV_Status status = QV_FatalBuildFailure::buildAudioChainOrTerminate();
    EXPECT_NE(status, QVStatus::noErr);
    EXPECT_EQ(alert, QString("Quaverly cannot build its audio system. (Error %1)").arg(status));
    EXPECT_TRUE(terminated);
    EXPECT_GE(waited.elapsed(), 3000) << "gave up without waiting for a server";
}

TEST_F(EngineStartUpTest, AServerThatComesUpAMomentLaterIsWaitedForAndPlayedOn)
{
    qvtest::PrivateSoundServer server;
    std::atomic<bool> started{false};
    std::thread starter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        started.store(server.start());
    });
    const QV_Status status = QV_FatalBuildFailure::buildAudioChainOrTerminate();
    starter.join();
    ASSERT_TRUE(started.load());
    EXPECT_EQ(status, QVStatus::noErr);
    EXPECT_TRUE(alert.isEmpty()) << alert.toStdString();
    EXPECT_FALSE(terminated);

    // The chain plays on the server that came up: a tone recorded from its sink.
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    qvtest::fillStoreWith(engine.store(), 10, qvtest::steadyTone(440));
    engine.setCurrentFrame(0);
    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    qvtest::waitFor([] { return false; }, 1000);
    engine.setIsRunning(true);
    EXPECT_TRUE(qvtest::waitFor([&] { return engine.currentFrame() > 44100; }, 4000)) << "the chain is not pulled";
    qvtest::waitFor([] { return false; }, 500);
    engine.setIsRunning(false);
    const std::vector<float> recorded = recorder.stop();
    float loudest = 0;
    for (float v : recorded)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.3f) << "nothing was heard on the server that came up";
    engine.releaseBuffers();
}
