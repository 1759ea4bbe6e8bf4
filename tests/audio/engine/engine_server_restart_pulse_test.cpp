// The sound server dies under the engine and comes back (a server of the test's own): playing,
// the sound comes back from where it was within two seconds; paused, it stays paused at the
// same place; either way the engine counts as stopped meanwhile, and a song still ends. A sink
// unplugged while playing is no loss of the server: the song goes on on the sink that is left.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "support/private_sound_server.h"
#include "support/sink_recorder.h"
#include "support/store_signals.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <memory>

namespace {
constexpr double kRate = 44100.0;
constexpr double kSweepStart = 200.0, kSweepRate = 100.0; // Hz, Hz per second of song

// A tone rising 100 Hz a second: its frequency tells which second of the song is heard.
void fillWithSweep(double seconds)
{
    qvtest::fillStoreWith(QV_AudioEngine::shared().store(), seconds, qvtest::risingTone(kSweepStart, kSweepRate));
}

// The song's second heard at the first sound of a recording, and where that sound starts.
struct FirstHeard {
    double songSecond = -1;
    double recordingSecond = -1;
};

FirstHeard firstHeard(const std::vector<float>& recorded)
{
    const auto span = qvtest::soundingSpan(recorded.data(), recorded.size(), 0.2f);
    if (span.first + 4410 > span.last)
        return {};
    const size_t at = span.first + 441; // past any fade-in
    const double frequency = qvtest::estimateFrequency(recorded.data() + at, 882, kRate);
    return {(frequency - kSweepStart) / kSweepRate, double(span.first) / kRate};
}

class EngineServerRestartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<qvtest::PrivateSoundServer>();
        ASSERT_TRUE(server->start());
        QV_ComponentRegistry::shared().registerDefaultComponents();
        ASSERT_EQ(QV_AudioEngine::shared().buildAudioChain(), QVStatus::noErr);
    }
    static void TearDownTestSuite()
    {
        QV_AudioEngine::shared().setIsRunning(false);
        QV_AudioEngine::shared().releaseBuffers();
        server.reset();
    }
    // Kills the server and waits until the engine has noticed.
    void killServer()
    {
        server->kill();
        ASSERT_TRUE(qvtest::waitFor([&] { return engine.isWaitingForSoundServer(); }, 3000)) << "the loss went unnoticed";
    }
    static std::unique_ptr<qvtest::PrivateSoundServer> server;
    QV_AudioEngine& engine = QV_AudioEngine::shared();
};
std::unique_ptr<qvtest::PrivateSoundServer> EngineServerRestartTest::server;
} // namespace

TEST_F(EngineServerRestartTest, PlayingComesBackFromTheSamePlaceWithinTwoSeconds)
{
    fillWithSweep(12);
    engine.setCurrentFrame(0);
    engine.setPlaybackRate(1.0f);
    engine.setOutputVolume(0.8f);
    engine.setEqBandLevel(14, 3.0f);
    engine.setIsRunning(true);
    ASSERT_TRUE(qvtest::waitFor([&] { return engine.currentFrame() > uint64_t(2 * kRate); }, 5000)) << "nothing played";

    killServer();
    EXPECT_FALSE(engine.isRunning());
    const uint64_t stillAt = engine.currentFrame();
    qvtest::waitFor([] { return false; }, 500);
    EXPECT_EQ(engine.currentFrame(), stillAt) << "the position moved with no server";

    ASSERT_TRUE(server->start());
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    EXPECT_TRUE(qvtest::waitFor([&] { return !engine.isWaitingForSoundServer() && engine.isRunning(); }, 3000));
    const double reconnectSeconds = double(sinceRestart.elapsed()) / 1000.0;
    qvtest::waitFor([] { return false; }, 3000 - int(sinceRestart.elapsed()));
    engine.setIsRunning(false);
    const std::vector<float> recorded = recorder.stop();

    EXPECT_LT(reconnectSeconds, 2.0);
    const FirstHeard heard = firstHeard(recorded);
    ASSERT_GE(heard.songSecond, 0.0) << "no sound after the restart";
    EXPECT_LT(heard.recordingSecond, 2.0) << "sound came back late";
    // The recorder may attach after the song has resumed: what it hears first is then a little
    // further on, but never before the place the song stopped, nor further than the two seconds
    // the sound has to come back in. Read from a recorded frequency: only where recordings keep
    // their rate.
    if (qvtest::recordingsKeepTheirRate()) {
        EXPECT_GT(heard.songSecond, double(stillAt) / kRate - 0.25) << "not from the same place";
        EXPECT_LT(heard.songSecond, double(stillAt) / kRate + 2.0) << "not from the same place";
    }
    EXPECT_EQ(engine.outputVolume(), 0.8f);
    EXPECT_EQ(engine.eqBandLevel(14), 3.0f);
    engine.setEqBandLevel(14, 0.0f);
}

TEST_F(EngineServerRestartTest, PausedStaysPausedAtTheSamePlaceAndTheSongStillEnds)
{
    fillWithSweep(6);
    engine.setIsRunning(false);
    engine.setTrackHasEnded(false);
    engine.setCurrentFrame(uint64_t(3 * kRate));
    engine.setPlaybackRate(1.5f);

    killServer();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(qvtest::waitFor([&] { return !engine.isWaitingForSoundServer(); }, 3000)) << "no reconnection";
    qvtest::waitFor([] { return false; }, 300);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.currentFrame(), uint64_t(3 * kRate));
    EXPECT_EQ(engine.playbackRate(), 1.5f);

    // Played from there at 150 %, the last three seconds end in two.
    engine.setIsRunning(true);
    EXPECT_TRUE(qvtest::waitFor([&] { return engine.trackHasEnded() && !engine.isRunning(); }, 6000)) << "the song did not end";
    engine.setTrackHasEnded(false);
    engine.setPlaybackRate(1.0f);
}

TEST_F(EngineServerRestartTest, ASinkUnpluggedWhilePlayingGoesOnOnTheNewDefaultWithNoServerLoss)
{
    fillWithSweep(12);
    engine.setTrackHasEnded(false);
    engine.setCurrentFrame(0);
    engine.setPlaybackRate(1.0f);
    bool reportedLoss = false;
    engine.setSoundServerObserver([&](bool waiting) { reportedLoss = reportedLoss || waiting; });
    qvtest::SinkRecorder recorder("b");
    ASSERT_TRUE(recorder.start());
    engine.setIsRunning(true);
    ASSERT_TRUE(qvtest::waitFor([&] { return engine.currentFrame() > uint64_t(2 * kRate); }, 5000)) << "nothing played";

    ASSERT_TRUE(server->removeSink("a"));
    qvtest::waitFor([] { return false; }, 2000);
    const uint64_t at = engine.currentFrame();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_TRUE(qvtest::waitFor([&] { return engine.currentFrame() > at + uint64_t(kRate / 2); }, 2000)) << "the song stopped";
    engine.setIsRunning(false);
    const std::vector<float> recorded = recorder.stop();
    EXPECT_FALSE(reportedLoss) << "an unplugged sink was taken for the server going away";
    const auto span = qvtest::soundingSpan(recorded.data(), recorded.size(), 0.2f);
    EXPECT_LT(span.first + size_t(kRate), span.last) << "the song was not heard on the sink left";
    engine.setSoundServerObserver({});
    ASSERT_TRUE(server->addSink("a"));
}
