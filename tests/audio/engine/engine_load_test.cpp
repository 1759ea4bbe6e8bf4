// Loading through the engine: a song that loads starts over at frame 0 with the units reset; a
// file that cannot be opened leaves the previous song, its position and its sound in place.
#include "offline_engine.h"
#include "support/audio_fixtures.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(EngineLoad, ALoadedSongPlaysFromItsStartAndAFailedOpenKeepsThePreviousOne)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    qvtest::ToneFile spec;
    spec.seconds = 2.0;
    spec.frequencies = {1000.0};
    ASSERT_EQ(qvtest::writeToneFile(path, spec), QString());

    qvtest::fillStoreWithFrameNumbers(500000);
    engine.setCurrentFrame(400000);
    ASSERT_EQ(engine.loadFileIntoBuffers(path), QVStatus::noErr);
    EXPECT_EQ(engine.totalFrames(), 88200u);
    EXPECT_EQ(engine.currentFrame(), 0u);
    engine.setIsRunning(true);
    const std::vector<float> played = qvtest::pullLeft(output, 44100);
    EXPECT_NEAR(qvtest::estimateFrequency(played.data(), played.size(), 44100.0), 1000.0, 1.0);
    EXPECT_LT(std::abs(played[0]), 0.01f); // a sine starts at zero: the song's own first frame
    engine.setIsRunning(false);

    engine.setCurrentFrame(22050);
    EXPECT_NE(engine.loadFileIntoBuffers(dir.filePath("missing.wav")), QVStatus::noErr);
    EXPECT_EQ(engine.totalFrames(), 88200u);
    EXPECT_EQ(engine.currentFrame(), 22050u);

    engine.releaseBuffers();
    EXPECT_EQ(engine.totalFrames(), 0u);
    EXPECT_EQ(engine.currentFrame(), 0u);
    EXPECT_TRUE(engine.albumArtData().isEmpty());
}
