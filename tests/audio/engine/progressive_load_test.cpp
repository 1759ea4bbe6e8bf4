// Long songs start at once: the decode goes on behind playback on a thread of its own. Sound
// comes before the decode of a 60-minute file has ended and the window answers meanwhile; what
// the decode leaves in the store is what a load there and then gives; a new load (or emptying the
// player) while a decode runs stops that decode and keeps nothing of it in the new song.
#include "audio/engine/QV_SampleLoader.h"
#include "offline_engine.h"
#include "support/audio_fixtures.h"
#include "support/tone_analysis.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace qvtest;

namespace {

QString makeTone(const QTemporaryDir& dir, const QString& name, AudioFileKind kind, double seconds, int rate,
                 double frequency)
{
    ToneFile tone;
    tone.kind = kind;
    tone.seconds = seconds;
    tone.sampleRate = rate;
    tone.channels = 1;
    tone.frequencies = {frequency};
    const QString path = dir.filePath(name + audioFileSuffix(kind));
    EXPECT_EQ(writeToneFile(path, tone), QString());
    return path;
}

void waitForTheDecode(QV_AudioEngine& engine)
{
    for (int i = 0; i < 120000 && engine.isDecoding(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(engine.isDecoding());
}

std::vector<float> channel(const QV_SampleStore& store, int c)
{
    const float* data = store.channelBuffers[size_t(c)].get();
    return std::vector<float>(data, data + store.totalFrames.load());
}

} // namespace

TEST(ProgressiveLoad, ASixtyMinuteSongSoundsBeforeItsDecodeEndsAndTheWindowAnswersMeanwhile)
{
    QTemporaryDir dir;
    // An hour at 8 kHz, so the file stays small; the store holds it at 44.1 kHz stereo.
    const QString path = makeTone(dir, "hour", AudioFileKind::Wav, 3600.0, 8000, 440.0);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = buildOfflineChain();
    QLineEdit field;
    field.show();

    ASSERT_EQ(engine.loadFileIntoBuffers(path), QVStatus::noErr);
    EXPECT_EQ(engine.currentFrame(), 0u);
    EXPECT_NEAR(double(engine.totalFrames()), 3600.0 * 44100, 44100.0); // the stated length meanwhile
    engine.setIsRunning(true);
    const std::vector<float> played = pullLeft(output, 44100);
    const bool decodingWhenHeard = engine.isDecoding();
    QTest::keyClicks(&field, "still here");
    QCoreApplication::processEvents();
    const bool decodingWhenTyped = engine.isDecoding();
    engine.setIsRunning(false);

    EXPECT_TRUE(decodingWhenHeard);
    EXPECT_TRUE(decodingWhenTyped);
    EXPECT_NEAR(estimateFrequency(played.data() + 4410, played.size() - 4410, 44100.0), 440.0, 2.0);
    EXPECT_GT(rmsLevel(played.data(), played.size()), 0.2);
    EXPECT_EQ(field.text(), "still here");

    waitForTheDecode(engine);
    EXPECT_NEAR(double(engine.totalFrames()), 3600.0 * 44100, 32.0);
    EXPECT_TRUE(engine.store().decodedUpTo.load() == QV_SampleStore::kWhole);
    engine.releaseBuffers();
}

TEST(ProgressiveLoad, TheDecodeBehindPlaybackGivesTheLoadsSamplesAndANewLoadStopsIt)
{
    QTemporaryDir dir;
    const QString longSong = makeTone(dir, "long", AudioFileKind::Wav, 1200.0, 8000, 440.0);
    const QString song = makeTone(dir, "song", AudioFileKind::Flac, 120.0, 48000, 660.0);
    QV_SampleStore reference;
    bool replaced = false;
    ASSERT_EQ(qvLoadFileIntoStore(reference, song, &replaced), QVStatus::noErr);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    buildOfflineChain();

    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        qvSetLoaderThreadCount(threads);
        // Each load lands on a decode still running: it is stopped before the store changes.
        ASSERT_EQ(engine.loadFileIntoBuffers(longSong), QVStatus::noErr);
        EXPECT_TRUE(engine.isDecoding());
        ASSERT_EQ(engine.loadFileIntoBuffers(song), QVStatus::noErr);
        waitForTheDecode(engine);
        ASSERT_EQ(engine.totalFrames(), reference.totalFrames.load());
        EXPECT_TRUE(channel(engine.store(), 0) == channel(reference, 0));
        EXPECT_TRUE(channel(engine.store(), 1) == channel(reference, 1));
        EXPECT_FALSE(engine.loadDamage().any());

        ASSERT_EQ(engine.loadFileIntoBuffers(longSong), QVStatus::noErr);
        engine.releaseBuffers(); // emptying the player stops the decode too
        EXPECT_FALSE(engine.isDecoding());
        EXPECT_EQ(engine.totalFrames(), 0u);
    }
    qvSetLoaderThreadCount(0);
    qvReleaseStore(reference);
}
