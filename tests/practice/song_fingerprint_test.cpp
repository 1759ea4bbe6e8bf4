// A song's fingerprint: the same for the same decoded audio, whatever the file; different when
// the audio or its length differs.
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_SongFingerprint.h"
#include "support/audio_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the fingerprint from two sides: tone files decoded by the shared engine, and a sample
// store filled by hand. For a file the order is load, hash, release, since the hash reads the
// engine's own store and the next file uses the same engine. A failed load comes back as a text,
// not as a test failure, so a caller has to rule it out.
QString fingerprintOfFile(const QString& path)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    if (engine.loadFileIntoBuffers(path) != QVStatus::noErr)
        return QStringLiteral("load failed");
    const QString fingerprint = QV_SongFingerprint::of(engine.store());
    engine.releaseBuffers();
    return fingerprint;
}

// A failed write is recorded as a test failure, but the path is returned all the same.
QString writeTone(const QTemporaryDir& dir, const QString& name, double seconds, double frequency,
                  const QString& title = {})
{
    qvtest::ToneFile tone;
    tone.kind = qvtest::AudioFileKind::Flac;
    tone.seconds = seconds;
    tone.frequencies = {frequency};
    tone.title = title;
    const QString path = dir.filePath(name);
    EXPECT_EQ(qvtest::writeToneFile(path, tone), QString());
    return path;
}

TEST(SongFingerprint, FollowsTheAudioNotTheFile)
{
    QTemporaryDir dir;
    const QString original = writeTone(dir, "a.flac", 3.0, 440.0);
    const QString copy = dir.filePath("copy.flac");
    ASSERT_TRUE(QFile::copy(original, copy));
    const QString retagged = writeTone(dir, "retagged.flac", 3.0, 440.0, "A new title");
    const QString otherTone = writeTone(dir, "b.flac", 3.0, 660.0);
    const QString longer = writeTone(dir, "longer.flac", 3.5, 440.0);

    const QString fingerprint = fingerprintOfFile(original);
    // Also rules out a failed load, whose text has 11 characters; otherwise files that all failed
    // would compare as equal.
    EXPECT_EQ(fingerprint.size(), 16);
    EXPECT_EQ(fingerprintOfFile(copy), fingerprint) << "a copy has a new inode and the same audio";
    EXPECT_EQ(fingerprintOfFile(retagged), fingerprint) << "new tags, same audio";
    EXPECT_NE(fingerprintOfFile(otherTone), fingerprint);
    EXPECT_NE(fingerprintOfFile(longer), fingerprint) << "same start, another length";
}

TEST(SongFingerprint, OnlyTheFirstThirtySecondsAndTheLengthCount)
{
    QV_SampleStore store;
    const uint64_t frames = 40 * 44100;
    for (int c = 0; c < 2; ++c) {
        store.channelBuffers[size_t(c)].reset(static_cast<float*>(std::calloc(frames, sizeof(float))));
        for (uint64_t n = 0; n < frames; ++n)
            store.channelBuffers[size_t(c)][n] = float(n % 100) / 100.0f;
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
    const QString before = QV_SongFingerprint::of(store);
    // Frame 1543500 lies past the 30 s mark at frame 1323000. The pattern put 0 there (1543500 %
    // 100), so 0.25 is a real change.
    store.channelBuffers[1][35 * 44100] = 0.25f; // after the hashed part
    EXPECT_EQ(QV_SongFingerprint::of(store), before);
    // Frame 1278900 also held 0. The change at 35 s stays in place and has just been shown not to
    // matter, so a new fingerprint comes from this write alone.
    store.channelBuffers[1][29 * 44100] = 0.25f; // inside it, in the second channel
    EXPECT_NE(QV_SongFingerprint::of(store), before);

    QV_SampleStore empty;
    EXPECT_EQ(QV_SongFingerprint::of(empty), QString()) << "no song, no identity";
}

} // namespace
