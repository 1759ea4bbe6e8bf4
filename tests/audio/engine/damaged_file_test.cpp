// Damaged and cut-off files play: a packet that does not decode is skipped and a file that ends
// early ends the song there, as the ffmpeg tool decodes them. Real files made here, damaged here,
// measured against the ffmpeg tool; the serial and the parallel decode give the same samples.
#include "audio/engine/QV_SampleLoader.h"
#include "offline_engine.h"
#include "support/audio_fixtures.h"
#include "support/tone_analysis.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace qvtest;

namespace {

enum class Damage { CutAtHalf, ZeroedBlock };

QByteArray damaged(const QByteArray& whole, Damage damage)
{
    const int half = int(whole.size() / 2);
    if (damage == Damage::CutAtHalf)
        return whole.left(half);
    QByteArray bytes = whole;
    constexpr int kBlock = 64 * 1024;
    bytes.replace(half, kBlock, QByteArray(kBlock, '\0'));
    return bytes;
}


// The bytes of a FLAC file's stream marker and header blocks, up to the block marked last.
int flacHeaderBytes(const QByteArray& file)
{
    int at = 4;
    for (;;) {
        if (at + 4 > file.size())
            return -1;
        const auto byte = [&](int i) { return int(uint8_t(file[at + i])); };
        const bool last = byte(0) & 0x80;
        at += 4 + (byte(1) << 16 | byte(2) << 8 | byte(3));
        if (last)
            return at;
    }
}

struct Loaded {
    QV_Status status = -1;
    std::vector<float> left, right;
    QV_LoadReport report;
};

Loaded load(const QString& path, int threads)
{
    qvSetLoaderThreadCount(threads);
    QV_SampleStore store;
    Loaded l;
    bool replaced = false;
    l.status = qvLoadFileIntoStore(store, path, &replaced);
    l.report = qvLastLoadReport();
    const uint64_t frames = store.totalFrames.load();
    if (frames > 0) {
        l.left.assign(store.channelBuffers[0].get(), store.channelBuffers[0].get() + frames);
        l.right.assign(store.channelBuffers[1].get(), store.channelBuffers[1].get() + frames);
    }
    qvSetLoaderThreadCount(0);
    return l;
}

} // namespace

TEST(DamagedFiles, PlayToTheirEndWithTheFfmpegToolsLengthAndTheSameSamplesSeriallyAndInParallel)
{
    QV_OfflineOutputUnit* output = buildOfflineChain();
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QTemporaryDir dir;
    for (AudioFileKind kind : {AudioFileKind::Mp3, AudioFileKind::M4a, AudioFileKind::Flac, AudioFileKind::OggVorbis}) {
        ToneFile tone;
        tone.kind = kind;
        tone.seconds = 40.0;
        tone.frequencies = {440.0, 660.0};
        tone.indexFirst = true;
        const QString source = dir.filePath(QString("whole") + audioFileSuffix(kind));
        ASSERT_EQ(writeToneFile(source, tone), QString());
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        for (Damage damage : {Damage::CutAtHalf, Damage::ZeroedBlock}) {
            SCOPED_TRACE(std::string(audioFileKindName(kind)) + (damage == Damage::CutAtHalf ? " cut" : " zeroed"));
            const QString path = dir.filePath(QString("damaged") + audioFileSuffix(kind));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged(whole, damage));
            out.close();

            // FFmpeg's own messages stay off stderr: each load writes its one summary line at most.
            testing::internal::CaptureStderr();
            const Loaded serial = load(path, 1);
            const Loaded parallel = load(path, 4);
            const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
            EXPECT_LE(printed.count('\n'), 2) << printed.toStdString();
            EXPECT_EQ(printed.count("Played past damage"), printed.count('\n')) << printed.toStdString();
            ASSERT_EQ(serial.status, QVStatus::noErr);
            ASSERT_EQ(parallel.status, QVStatus::noErr);
            // An Ogg file cut between pages looks whole: nothing in it tells that more was meant.
            const bool tellable = !(kind == AudioFileKind::OggVorbis && damage == Damage::CutAtHalf);
            EXPECT_EQ(serial.report.damage.any(), tellable);
            EXPECT_EQ(parallel.report.damage.any(), tellable);
            EXPECT_EQ(serial.left, parallel.left);
            EXPECT_EQ(serial.right, parallel.right);
            // Lossy formats may differ from the tool by the encoder's priming at the start.
            const qint64 reference = ffmpegToolFrames(path);
            ASSERT_GT(reference, 44100 * 5);
            EXPECT_NEAR(double(serial.left.size()), double(reference), kind == AudioFileKind::Flac ? 0 : 2112);
            EXPECT_LT(serial.left.size(), size_t(44100 * 39)) << "the damage was not left out";

            // It plays, through to the end of what decoded.
            ASSERT_EQ(engine.loadFileIntoBuffers(path), QVStatus::noErr);
            while (engine.isDecoding()) // what was skipped, and the length, are known at its end
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(engine.loadDamage().any(), tellable);
            EXPECT_EQ(engine.totalFrames(), serial.left.size());
            engine.setCurrentFrame(engine.totalFrames() - 3 * 44100);
            engine.setIsRunning(true);
            const std::vector<float> played = pullLeft(output, 44100);
            engine.setIsRunning(false);
            EXPECT_FALSE(engine.trackHasEnded());
            EXPECT_GT(rmsLevel(played.data(), played.size()), 0.1);
        }
    }
    engine.releaseBuffers();
}

// A FLAC file whose header comes twice, with stray bytes after the second copy before the first
// frame: the copy and the bytes behind it are read once, as a header that gives no sound, as the
// ffmpeg tool reads them; the song is the whole one and nothing counts as skipped.
TEST(DamagedFiles, AFlacHeaderRepeatedWithStrayBytesBeforeTheFirstFrameGivesTheWholeSongAndNoSkip)
{
    QTemporaryDir dir;
    ToneFile tone;
    tone.kind = AudioFileKind::Flac;
    tone.seconds = 20.0;
    tone.frequencies = {440.0, 660.0};
    const QString source = dir.filePath("whole.flac");
    ASSERT_EQ(writeToneFile(source, tone), QString());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const int header = flacHeaderBytes(whole);
    ASSERT_GT(header, 0);
    const QString path = dir.filePath("repeated.flac");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(whole.left(header) + whole.left(header) + QByteArray(40, '\x11') + whole.mid(header));
    out.close();

    testing::internal::CaptureStderr();
    const Loaded original = load(source, 1);
    const Loaded serial = load(path, 1);
    const Loaded parallel = load(path, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(original.status, QVStatus::noErr);
    ASSERT_EQ(serial.status, QVStatus::noErr);
    ASSERT_EQ(parallel.status, QVStatus::noErr);
    EXPECT_GT(parallel.report.segments, 1);
    EXPECT_FALSE(serial.report.damage.any());
    EXPECT_FALSE(parallel.report.damage.any());
    EXPECT_EQ(serial.left, original.left);
    EXPECT_EQ(serial.right, original.right);
    EXPECT_EQ(parallel.left, original.left);
    EXPECT_EQ(parallel.right, original.right);
    EXPECT_EQ(qint64(serial.left.size()), ffmpegToolFrames(path));
}
