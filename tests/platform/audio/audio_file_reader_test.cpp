// The file reader over FFmpeg on files made here: what opens and what does not (and never blocks),
// formats, chunked reads, the information dictionary, artwork and the status table.
#include "platform/audio/QV_AudioFileReader.h"
#include "platform/audio/QV_StatusTable.h"
#include "support/audio_fixtures.h"
#include "support/tone_analysis.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

using namespace qvtest;

namespace {

// Writes small audio files into a temporary folder and opens them through the reader and the
// decoder, checking statuses, formats, samples, tags and artwork. A test makes a file with make()
// or writeBytes(), opens it, sets a client format where it wants samples, and may then drain it
// with readAll(). That order matters, because readAll() takes its channel count from the client
// format. The tests share no files, as the fixture and its folder are new for each one. The status
// table test stands apart and only maps error numbers.
class AudioFileReaderTest : public ::testing::Test {
protected:
    // The suffix follows from the tone's kind, so callers give only a stem. A failed write is an
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    QString make(const ToneFile& tone, const QString& stem)
    {
        const QString path = dir.filePath(stem + audioFileSuffix(tone.kind));
        EXPECT_EQ(writeToneFile(path, tone), QString());
        return path;
    }

    // The file is closed when f goes out of scope, so the bytes are written out before the caller
    // opens the returned path.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Reads the whole file in chunks of `chunk` frames; the status of the last read.
    QV_Status readAll(QV_AudioFileReader& reader, uint32_t chunk, std::vector<std::vector<float>>& out)
    {
        const uint32_t channels = reader.clientDataFormat().mChannelsPerFrame;
        out.assign(channels, {});
        std::vector<std::vector<float>> buffers(channels, std::vector<float>(chunk));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back(b.data());
        // The bound turns a reader that never reports its end into a failed test instead of a
        // hang. It leaves ample room for the smallest chunk used: 1.5 s at 44100 Hz read one frame
        // at a time takes about 66150 rounds.
        for (int guard = 0; guard < 1000000; ++guard) {
            // The count goes in as the room in the buffers and comes back as the frames delivered,
            // so it has to be set again for each read.
            uint32_t frames = chunk;
            const QV_Status status = reader.read(&frames, pointers.data());
            // The end of the file is noErr with zero frames. On an error, out keeps what was read
            // before it.
            if (status != QVStatus::noErr || frames == 0)
                return status;
            for (uint32_t c = 0; c < channels; ++c)
                out[c].insert(out[c].end(), buffers[c].begin(), buffers[c].begin() + frames);
        }
        return QVStatus::unspecified; // never ended
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(AudioFileReaderTest, OnlyRegularAudioFilesOpenAndNothingBlocks)
{
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever.
    const QString fifo = dir.filePath("fifo.flac");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.wav");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString unreadable = make(ToneFile{}, "locked");
    ASSERT_EQ(chmod(QFile::encodeName(unreadable).constData(), 0), 0);
    // Root is not held back by permission bits, so for root the file with mode 0 opens like any
    // other.
    const bool rootReadsAnything = geteuid() == 0;

    // The statuses separate a path that leads nowhere, something that is not a regular file, a
    // file with no bytes, and bytes that are no audio whatever the suffix says.
    const struct {
        QString path;
        QV_Status status;
    } cases[] = {
        {dir.filePath("missing.wav"), QVStatus::fileNotFound},
        {dir.filePath("no/such/folder/x.wav"), QVStatus::fileNotFound},
        {QString(), QVStatus::fileNotFound},
        {fifo, QVStatus::notReadable},
        {folder, QVStatus::notReadable},
        {"/dev/null", QVStatus::notReadable},
        {writeBytes("empty.wav", {}), QVStatus::endOfFile},
        {writeBytes("text.ogg", "just some words, no sound at all\n"), QVStatus::unsupportedFileType},
        {unreadable, rootReadsAnything ? QVStatus::noErr : QVStatus::permissions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        QV_AudioFileReader reader;
        EXPECT_EQ(reader.open(c.path), c.status);
        EXPECT_EQ(reader.isOpen(), c.status == QVStatus::noErr);
    }
    // One reader takes both calls, so a refused remote address must not keep it from opening a
    // local file afterwards.
    QV_AudioFileReader reader;
    EXPECT_EQ(reader.openURL(QUrl("https://example.org/song.mp3")), QVStatus::fileNotFound);
    EXPECT_EQ(reader.openURL(QUrl::fromLocalFile(make(ToneFile{}, "url"))), QVStatus::noErr);
}

// A playlist or a concat list opened as a song may name local files only: what it names on the
// network is never fetched, whatever the demuxer would make of it.
TEST_F(AudioFileReaderTest, AFileThatNamesANetworkAddressNeverReachesIt)
{
    // The system picks a free port when the server starts to listen, so the address can only be
    // put together after that.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/song.mp3";
    const QString playlists[] = {
        writeBytes("stream.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + address + "\n#EXT-X-ENDLIST\n"),
        writeBytes("list.ffconcat", "ffconcat version 1.0\nfile '" + address + "'\n"),
    };
    for (const QString& path : playlists) {
        SCOPED_TRACE(qPrintable(path));
        QV_AudioFileReader reader;
        EXPECT_NE(reader.open(path), QVStatus::noErr);
        // A zero timeout is enough: a connection made during open() would already be waiting in
        // the server's queue.
        EXPECT_FALSE(server.waitForNewConnection(0));
    }
}

TEST_F(AudioFileReaderTest, ReportsTheFilesOwnFormatAndRefusesClientFormatsItCannotFill)
{
    // Rate and channel count both differ from the canonical 44100 Hz stereo, so a reader that
    // reported its client format as the file's would be caught.
    ToneFile tone;
    tone.kind = AudioFileKind::Flac;
    tone.sampleRate = 48000;
    tone.channels = 1;
    QV_AudioFileReader reader;
    ASSERT_EQ(reader.open(make(tone, "mono48")), QVStatus::noErr);
    QV_AudioStreamBasicDescription own;
    ASSERT_EQ(reader.fileDataFormat(&own), QVStatus::noErr);
    EXPECT_EQ(own.mSampleRate, 48000.0);
    EXPECT_EQ(own.mChannelsPerFrame, 1u);
    EXPECT_EQ(own.mBitsPerChannel, 16u);
    EXPECT_FALSE(own.mIsFloat);

    // Each refused format departs from the canonical one in a single property: layout, sample
    // type, channel count or rate.
    QV_AudioStreamBasicDescription interleaved = QV_AudioStreamBasicDescription::canonical();
    interleaved.mIsNonInterleaved = false;
    QV_AudioStreamBasicDescription integer = QV_AudioStreamBasicDescription::canonical();
    integer.mIsFloat = false;
    const QV_AudioStreamBasicDescription tooWide = QV_AudioStreamBasicDescription::canonical(44100, 9);
    const QV_AudioStreamBasicDescription noRate = QV_AudioStreamBasicDescription::canonical(0, 2);
    for (const auto& refused : {interleaved, integer, tooWide, noRate})
        EXPECT_EQ(reader.setClientDataFormat(refused), QVStatus::unsupportedDataFormat);
    EXPECT_EQ(reader.setClientDataFormat(QV_AudioStreamBasicDescription::canonical()), QVStatus::noErr);

    QV_AudioFileReader closed;
    EXPECT_EQ(closed.fileDataFormat(&own), QVStatus::notOpen);
    // The count starts at 10 to show that a failed read sets it to 0; a caller that looks only at
    // the count then uses no frames.
    uint32_t frames = 10;
    float* none[2] = {};
    EXPECT_EQ(closed.read(&frames, none), QVStatus::notOpen);
    EXPECT_EQ(frames, 0u);
}

TEST_F(AudioFileReaderTest, ChunkSizeDoesNotChangeWhatIsRead)
{
    // MP3 at 48000 Hz read at 44100 Hz goes through both decoding and rate conversion, where
    // frames left over from one read have to carry into the next.
    ToneFile tone;
    tone.kind = AudioFileKind::Mp3;
    tone.sampleRate = 48000;
    tone.seconds = 1.5;
    tone.frequencies = {523.25, 784.0};
    const QString path = make(tone, "chunks");
    std::vector<std::vector<float>> reference;
    // The first size, 8192, gives the reference for the others. At 65536 nearly all of the roughly
    // 66150 frames come in one read.
    for (uint32_t chunk : {8192u, 1u, 1000u, 65536u}) {
        SCOPED_TRACE(chunk);
        QV_AudioFileReader reader;
        ASSERT_EQ(reader.open(path), QVStatus::noErr);
        ASSERT_EQ(reader.setClientDataFormat(QV_AudioStreamBasicDescription::canonical()), QVStatus::noErr);
        std::vector<std::vector<float>> samples;
        ASSERT_EQ(readAll(reader, chunk, samples), QVStatus::noErr);
        ASSERT_EQ(samples.size(), 2u);
        if (reference.empty()) {
            reference = samples;
            EXPECT_NEAR(double(samples[0].size()), 1.5 * 44100, 4096);
            // The second channel carries the second frequency, so swapped or mixed channels would
            // show here. The tolerance is half a percent, about 3.9 Hz.
            EXPECT_NEAR(estimateFrequency(samples[1].data(), samples[1].size(), 44100), 784.0, 784.0 * 0.005);
        } else {
            // The samples must be equal to the last bit; there is no tolerance between chunk
            // sizes.
            EXPECT_TRUE(samples == reference);
        }
        // After the end, reads keep delivering nothing.
        uint32_t frames = 16;
        std::vector<float> a(16), b(16);
        float* pointers[2] = {a.data(), b.data()};
        EXPECT_EQ(reader.read(&frames, pointers), QVStatus::noErr);
        EXPECT_EQ(frames, 0u);
    }
}

TEST_F(AudioFileReaderTest, InformationDictionaryCarriesTagsAndTheApproximateDuration)
{
    for (AudioFileKind kind : {AudioFileKind::Mp3, AudioFileKind::M4a, AudioFileKind::Flac, AudioFileKind::OggVorbis,
                               AudioFileKind::Opus, AudioFileKind::Wav}) {
        SCOPED_TRACE(audioFileKindName(kind));
        ToneFile tone;
        tone.kind = kind;
        tone.seconds = 3.0;
        // The ñ is outside ASCII, so the title also checks the text encoding of each format's
        // tags.
        tone.title = QString::fromUtf8("Señor Blues");
        tone.artist = "Horace Quartet";
        tone.album = "Six Pieces";
        QV_AudioFileReader reader;
        ASSERT_EQ(reader.open(make(tone, "tagged")), QVStatus::noErr);
        const QVariantMap info = reader.infoDictionary();
        EXPECT_EQ(info.value("title").toString(), tone.title);
        EXPECT_EQ(info.value("artist").toString(), tone.artist);
        EXPECT_EQ(info.value("album").toString(), tone.album);
        bool ok = false;
        // The duration is stored as text; ok tells a number that does not parse from a real zero.
        const double seconds = info.value("approximate duration in seconds").toString().toDouble(&ok);
        EXPECT_TRUE(ok);
        EXPECT_NEAR(seconds, 3.0, 0.1);
    }
    ToneFile bare;
    QV_AudioFileReader reader;
    ASSERT_EQ(reader.open(make(bare, "bare")), QVStatus::noErr);
    // Without tags the dictionary holds the duration alone: no empty title, artist or album
    // entries.
    EXPECT_EQ(reader.infoDictionary().keys(), QStringList{"approximate duration in seconds"});
    EXPECT_TRUE(reader.albumArtwork().isEmpty());
}

TEST_F(AudioFileReaderTest, ArtworkComesBackAsTheFileStoresIt)
{
    const QByteArray png = makeArtworkPng(20, 20);
    for (AudioFileKind kind : {AudioFileKind::Mp3, AudioFileKind::M4a, AudioFileKind::Flac, AudioFileKind::Opus}) {
        SCOPED_TRACE(audioFileKindName(kind));
        ToneFile tone;
        tone.kind = kind;
        tone.artwork = png;
        QV_AudioFileReader reader;
        ASSERT_EQ(reader.open(make(tone, "art")), QVStatus::noErr);
        // The comparison is byte for byte, so artwork that was decoded and encoded again would
        // fail.
        EXPECT_EQ(reader.albumArtwork(), png);
    }
}

TEST_F(AudioFileReaderTest, DamagedFilesNeitherCrashNorHang)
{
    ToneFile tone;
    tone.seconds = 2.0;
    // The fixed seed gives the same sequence of random numbers on every run.
    QRandomGenerator random(20261218);
    for (AudioFileKind kind : {AudioFileKind::Wav, AudioFileKind::Flac, AudioFileKind::Mp3, AudioFileKind::M4a,
                               AudioFileKind::OggVorbis, AudioFileKind::Opus}) {
        tone.kind = kind;
        QFile source(make(tone, "source"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray whole = source.readAll();
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(audioFileKindName(kind)) + " round " + std::to_string(round));
            QByteArray damaged = whole;
            if (round % 3 == 0) { // a stretch of garbage in the middle, or over the header
                // Round 0 overwrites the file's start; rounds 3, 6 and 9 begin anywhere, and the
                // loop's limit shortens a stretch that would run past the end.
                const int at = round == 0 ? 0 : int(random.bounded(damaged.size()));
                for (int i = at; i < std::min<int>(damaged.size(), at + 400); ++i)
                    damaged[i] = char(random.bounded(256));
            } else if (round % 3 == 1) { // scattered flipped bytes
                // The XOR value is 1 to 255, never 0, so each step really changes the byte it
                // picks.
                for (int i = 0; i < 60; ++i)
                    damaged[int(random.bounded(damaged.size()))] ^= char(1 + random.bounded(255));
            } else { // cut anywhere
                // The new length is at least one byte short of the whole and may be 0.
                damaged.truncate(int(random.bounded(damaged.size())));
            }
            QV_AudioFileReader reader;
            // Refusing a damaged file is a fine outcome; only files that still open are read on.
            if (reader.open(writeBytes("damaged" + audioFileSuffix(kind), damaged)) != QVStatus::noErr)
                continue;
            if (reader.setClientDataFormat(QV_AudioStreamBasicDescription::canonical()) != QVStatus::noErr)
                continue;
            std::vector<std::vector<float>> samples;
            const QV_Status status = readAll(reader, 8192, samples);
            // readAll() returns this status when its bound runs out. Other errors are accepted, as
            // damaged data may well end in one.
            EXPECT_NE(status, QVStatus::unspecified) << "reads never ended";
            EXPECT_LT(samples[0].size(), size_t(44100 * 60)); // nothing absurd came out
        }
    }
}

TEST(AudioStatusTable, MapsSystemAndDecoderErrorsToTheLayersCodes)
{
    // The system's error numbers come wrapped in AVERROR, next to FFmpeg's own codes. EXDEV and
    // AVERROR_BUG stand for errors without a status of their own, which fall back to unspecified.
    const struct {
        int avError;
        QV_Status status;
    } cases[] = {
        {0, QVStatus::noErr},
        {AVERROR(ENOENT), QVStatus::fileNotFound},
        {AVERROR(EACCES), QVStatus::permissions},
        {AVERROR(EISDIR), QVStatus::notReadable},
        {AVERROR(ENOMEM), QVStatus::outOfMemory},
        {AVERROR(EIO), QVStatus::ioError},
        {AVERROR_EOF, QVStatus::endOfFile},
        {AVERROR_INVALIDDATA, QVStatus::invalidFile},
        {AVERROR_DECODER_NOT_FOUND, QVStatus::unsupportedDataFormat},
        {AVERROR_DEMUXER_NOT_FOUND, QVStatus::unsupportedFileType},
        {AVERROR(EXDEV), QVStatus::unspecified},
        {AVERROR_BUG, QVStatus::unspecified},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvStatusFromAVError(c.avError), c.status) << c.avError;
    EXPECT_EQ(qvStatusFromErrno(ENOENT), -43);
    EXPECT_EQ(QVStatus::invalidFile, qvFourCC("dta?"));
}

TEST_F(AudioFileReaderTest, ASecondDecoderOpensTheSameFileEvenAfterItsNameMoves)
{
    // The two files differ in rate, so the rate tells which one was opened: 32000 is the original,
    // 48000 the one that took its name.
    ToneFile first;
    first.kind = AudioFileKind::Flac;
    first.sampleRate = 32000;
    const QString path = make(first, "song");
    QV_AudioDecoder original;
    ASSERT_EQ(original.open(path), QVStatus::noErr);

    // Another file now goes by the same name, as when a song is re-encoded in place.
    ToneFile second = first;
    second.sampleRate = 48000;
    const QString other = make(second, "other");
    // QFile::rename does not overwrite, so the old name must go first. The removed file's data
    // lives on while the first decoder holds it open.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));

    QV_AudioDecoder again;
    ASSERT_EQ(again.openSameFile(original), QVStatus::noErr);
    EXPECT_EQ(again.sampleRate(), 32000);
    QV_AudioDecoder closed;
    EXPECT_EQ(again.openSameFile(closed), QVStatus::notOpen);
}

TEST_F(AudioFileReaderTest, AStreamThatChangesItsRatePartWayIsConvertedThroughout)
{
    // Two MP3s end to end, 1 s at 32 kHz then 1 s at 48 kHz: one stream whose rate changes.
    ToneFile low;
    low.kind = AudioFileKind::Mp3;
    low.sampleRate = 32000;
    low.frequencies = {440.0};
    ToneFile high = low;
    high.sampleRate = 48000;
    high.frequencies = {880.0};
    QFile a(make(low, "low")), b(make(high, "high"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The second file without its tag header (ten bytes and a size in 7-bit bytes), which in the
    // middle of a stream would be damaged data.
    QByteArray second = b.readAll();
    ASSERT_TRUE(second.startsWith("ID3"));
    // Each size byte carries seven bits, highest first: size bytes 0, 0, 2, 1 give 2 * 128 + 1 =
    // 257, and with the ten header bytes the audio starts at 267.
    const int tagSize = 10 + ((uint8_t(second[6]) << 21) | (uint8_t(second[7]) << 14) | (uint8_t(second[8]) << 7) |
                              uint8_t(second[9]));
    const QString joined = writeBytes("joined.mp3", a.readAll() + second.mid(tagSize));

    QV_AudioFileReader reader;
    ASSERT_EQ(reader.open(joined), QVStatus::noErr);
    ASSERT_EQ(reader.setClientDataFormat(QV_AudioStreamBasicDescription::canonical()), QVStatus::noErr);
    std::vector<std::vector<float>> samples;
    ASSERT_EQ(readAll(reader, 8192, samples), QVStatus::noErr);
    const std::vector<float>& left = samples[0];
    // Each second becomes 44100 frames. Were the second part still converted as 32 kHz, its 48000
    // frames would last 1.5 s, making about 110250 in all, and its tone would drop from 880 to
    // about 587 Hz.
    EXPECT_NEAR(double(left.size()), 2 * 44100.0, 4096);
    // Both windows keep 8000 frames away from the file's ends and clear of the join near frame
    // 44100: the first covers 8000 to 38000, the second starts at about 50200.
    EXPECT_NEAR(estimateFrequency(left.data() + 8000, 30000, 44100), 440.0, 440.0 * 0.005);
    EXPECT_NEAR(estimateFrequency(left.data() + left.size() - 38000, 30000, 44100), 880.0, 880.0 * 0.005);
}
