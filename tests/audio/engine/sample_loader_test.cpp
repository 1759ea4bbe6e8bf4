// Decoding real files, made here with libavcodec, into the sample store: lengths, tones, the
// parallel decode against the serial one, artwork, and every failure with what it leaves behind.
#include "audio/engine/QV_SampleLoader.h"
#include "audio/engine/QV_SampleMemory.h"
#include "support/audio_fixtures.h"
#include "support/tone_analysis.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

using namespace qvtest;

namespace {

struct Decoded {
    QV_Status status = 0;
    bool replaced = false;
    uint64_t frames = 0;
    std::vector<std::vector<float>> channels;
    QByteArray artwork;
    QV_LoadReport report;
};

class SampleLoaderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qvSetLoaderThreadCount(0);
        QV_SampleMemory::setAvailableBytesForTesting(0);
        qvReleaseStore(store);
    }

    QString make(const ToneFile& tone, const QString& stem)
    {
        const QString path = dir.filePath(stem + audioFileSuffix(tone.kind));
        const QString error = writeToneFile(path, tone);
        EXPECT_EQ(error, QString()) << qPrintable(path);
        return path;
    }

    // Into an empty store, so that no frame a load leaves unwritten passes for one the load before
    // wrote there.
    Decoded load(const QString& path, int threads)
    {
        qvReleaseStore(store);
        return loadOver(path, threads);
    }

    // Into the store as it is, over the song it holds.
    Decoded loadOver(const QString& path, int threads)
    {
        qvSetLoaderThreadCount(threads);
        Decoded d;
        d.status = qvLoadFileIntoStore(store, path, &d.replaced);
        d.report = qvLastLoadReport();
        d.frames = store.totalFrames.load();
        for (uint32_t c = 0; c < store.channelCount(); ++c) {
            const float* data = store.channelBuffers[c].get();
            d.channels.emplace_back(data, data + (data ? d.frames : 0));
        }
        d.artwork = store.albumArtData;
        return d;
    }

    QTemporaryDir dir;
    QV_SampleStore store;
};

// Frames a lossy encoder may add or lose at the ends (priming, padding, frame rounding).
uint64_t toleranceFor(AudioFileKind kind)
{
    switch (kind) {
    case AudioFileKind::Wav:
    case AudioFileKind::Flac: return 32; // only the resampler's rounding
    default: return 2048;
    }
}

int64_t distance(uint64_t a, uint64_t b)
{
    return a > b ? int64_t(a - b) : int64_t(b - a);
}

// The middle of a channel, away from encoder edges.
double middleFrequency(const std::vector<float>& channel)
{
    const size_t skip = channel.size() / 5;
    return estimateFrequency(channel.data() + skip, channel.size() - 2 * skip, 44100.0);
}

} // namespace

struct FormatCase {
    AudioFileKind kind;
    int rate;
    int channels;
};

TEST_F(SampleLoaderTest, DecodesEveryFormatToStereoAt44100KeepingLengthAndTones)
{
    const FormatCase cases[] = {
        {AudioFileKind::Wav, 44100, 2},   {AudioFileKind::Wav, 48000, 1},   {AudioFileKind::Flac, 44100, 6},
        {AudioFileKind::Flac, 48000, 2},  {AudioFileKind::Mp3, 44100, 2},   {AudioFileKind::Mp3, 48000, 1},
        {AudioFileKind::M4a, 44100, 2},   {AudioFileKind::M4a, 48000, 6},   {AudioFileKind::OggVorbis, 44100, 1},
        {AudioFileKind::OggVorbis, 48000, 2}, {AudioFileKind::Opus, 48000, 2}, {AudioFileKind::Opus, 48000, 6},
        {AudioFileKind::Wav, 22050, 2},   {AudioFileKind::Flac, 96000, 2},  {AudioFileKind::Mp3, 32000, 1},
    };
    for (const FormatCase& fc : cases) {
        SCOPED_TRACE(std::string(audioFileKindName(fc.kind)) + " " + std::to_string(fc.rate) + " Hz " +
                     std::to_string(fc.channels) + " ch");
        ToneFile tone;
        tone.kind = fc.kind;
        tone.sampleRate = fc.rate;
        tone.channels = fc.channels;
        tone.seconds = 2.0;
        // Left 440 Hz, right 660 Hz. In six channels the centre (and the LFE, which a mix-down
        // leaves out) has 1 kHz, and the backs repeat their side.
        tone.frequencies = fc.channels == 1 ? std::vector<double>{440.0} : std::vector<double>{440.0, 660.0};
        if (fc.channels == 6)
            tone.frequencies = {440.0, 660.0, 1000.0, 1000.0, 440.0, 660.0};
        const Decoded d = load(make(tone, "tone"), 1);
        ASSERT_EQ(d.status, QVStatus::noErr);
        EXPECT_TRUE(d.replaced);
        EXPECT_LE(distance(d.frames, 88200), int64_t(toleranceFor(fc.kind)));
        ASSERT_EQ(d.channels.size(), 2u);
        if (fc.channels == 1) {
            // Mono reaches both channels at its own level.
            EXPECT_NEAR(middleFrequency(d.channels[0]), 440.0, 440.0 * 0.005);
            EXPECT_EQ(d.channels[0], d.channels[1]);
            EXPECT_NEAR(rmsLevel(d.channels[0].data(), d.channels[0].size()), 0.5 / std::sqrt(2.0), 0.02);
        } else if (fc.channels == 2) {
            EXPECT_NEAR(middleFrequency(d.channels[0]), 440.0, 440.0 * 0.005);
            EXPECT_NEAR(middleFrequency(d.channels[1]), 660.0, 660.0 * 0.005);
        } else {
            // Each side keeps its own tone and gets none of the other's; the centre is in both.
            const auto amplitude = [](const std::vector<float>& ch, double f) {
                return toneAmplitude(ch.data() + ch.size() / 4, ch.size() / 2, 44100.0, f);
            };
            EXPECT_GT(amplitude(d.channels[0], 440.0), 0.1);
            EXPECT_LT(amplitude(d.channels[0], 660.0), 0.01);
            EXPECT_GT(amplitude(d.channels[1], 660.0), 0.1);
            EXPECT_LT(amplitude(d.channels[1], 440.0), 0.01);
            EXPECT_GT(amplitude(d.channels[0], 1000.0), 0.05);
            EXPECT_GT(amplitude(d.channels[1], 1000.0), 0.05);
        }
        EXPECT_LE(peakLevel(d.channels[0].data(), d.channels[0].size()), 1.0);
    }
}

TEST_F(SampleLoaderTest, ParallelDecodeIsTheSerialDecodeSampleForSample)
{
    const FormatCase cases[] = {
        {AudioFileKind::Wav, 44100, 2},  {AudioFileKind::Wav, 48000, 2},       {AudioFileKind::Wav, 96000, 2},
        {AudioFileKind::Flac, 44100, 2}, {AudioFileKind::Flac, 48000, 1},      {AudioFileKind::Flac, 44100, 6},
        {AudioFileKind::Flac, 32000, 2}, {AudioFileKind::Mp3, 44100, 2},       {AudioFileKind::Mp3, 48000, 2},
        {AudioFileKind::OggVorbis, 44100, 2}, {AudioFileKind::OggVorbis, 48000, 1}, {AudioFileKind::M4a, 44100, 2},
        {AudioFileKind::M4a, 44100, 1},
    };
    std::vector<ToneFile> files;
    for (const FormatCase& fc : cases) {
        ToneFile tone;
        tone.kind = fc.kind;
        tone.sampleRate = fc.rate;
        tone.channels = fc.channels;
        files.push_back(tone);
    }
    // Variable-rate MP3 of one tone in both channels: its small frames reach far back into the
    // bit reservoir, which a short decoder pre-roll does not cover.
    ToneFile vbr;
    vbr.kind = AudioFileKind::Mp3;
    vbr.vbrQuality = 4;
    vbr.frequencies = {441.3, 441.3};
    vbr.amplitude = 0.33;
    files.push_back(vbr);
    // Variable-rate Vorbis with bursts of noise: the block size switches at every burst, and the
    // Ogg stamps of the packets inside a page jump there.
    ToneFile bursts;
    bursts.kind = AudioFileKind::OggVorbis;
    bursts.vbrQuality = 3;
    bursts.noiseAmplitude = 0.3;
    bursts.noiseInBursts = true;
    files.push_back(bursts);
    for (ToneFile tone : files) {
        SCOPED_TRACE(std::string(audioFileKindName(tone.kind)) + " " + std::to_string(tone.sampleRate) + " Hz " +
                     std::to_string(tone.channels) + " ch" + (tone.vbrQuality >= 0 ? " VBR" : ""));
        tone.seconds = 26.0;
        if (tone.vbrQuality < 0 || tone.noiseInBursts)
            tone.frequencies = {441.3, 1234.5, 97.0};
        const QString path = make(tone, "long");
        const Decoded serial = load(path, 1);
        const Decoded parallel = load(path, 4); // 26 s make three segments
        ASSERT_EQ(serial.status, QVStatus::noErr);
        EXPECT_EQ(serial.report.segments, 0);
        EXPECT_EQ(parallel.status, QVStatus::noErr);
        EXPECT_EQ(parallel.report.segments, 3);
        EXPECT_FALSE(parallel.report.fellBack);
        ASSERT_EQ(parallel.frames, serial.frames);
        for (size_t c = 0; c < serial.channels.size(); ++c)
            EXPECT_TRUE(parallel.channels[c] == serial.channels[c]) << "channel " << c;
        // More segments than threads: whichever thread is done first takes the next segment.
        // (AAC takes part from four threads on, its twin decoders doubling the work.)
        if (tone.kind == AudioFileKind::M4a)
            continue;
        const Decoded shared = load(path, 2);
        EXPECT_EQ(shared.report.segments, 3);
        EXPECT_EQ(shared.report.threads, 2);
        EXPECT_FALSE(shared.report.fellBack);
        EXPECT_TRUE(shared.channels == serial.channels);
    }
}

TEST_F(SampleLoaderTest, DecodersThatCannotJoinExactlyAreLeftToTheSerialDecode)
{
    // Opus decoders carry state through the whole file that no decoder started part way can have;
    // they never take part.
    ToneFile opus;
    opus.kind = AudioFileKind::Opus;
    opus.seconds = 20.0;
    // In the one burst of noise of this AAC file, in the middle of the second segment, the encoder
    // substituted noise, whose generator runs through the whole file. The joins alone cannot see
    // it (896 samples came out different); the segments' twin decoders do, and the load starts
    // over serially.
    ToneFile aac;
    aac.kind = AudioFileKind::M4a;
    aac.bitRate = 256000;
    aac.seconds = 26.0;
    aac.frequencies = {441.3, 1234.5};
    aac.noiseAmplitude = 0.3;
    aac.noiseBurstAt = 12.0;
    const struct {
        ToneFile tone;
        bool attempted;
    } cases[] = {{opus, false}, {aac, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(audioFileKindName(c.tone.kind));
        const QString path = make(c.tone, "stateful");
        const Decoded serial = load(path, 1);
        const Decoded threaded = load(path, 4);
        EXPECT_EQ(threaded.status, QVStatus::noErr);
        EXPECT_EQ(threaded.report.segments, 0);
        EXPECT_EQ(threaded.report.fellBack, c.attempted);
        EXPECT_TRUE(threaded.channels == serial.channels);
    }
}

TEST_F(SampleLoaderTest, TakesTheEmbeddedArtworkAsStoredAndDropsTheOldOne)
{
    const QByteArray png = makeArtworkPng(12, 9);
    for (AudioFileKind kind : {AudioFileKind::Mp3, AudioFileKind::M4a, AudioFileKind::Flac, AudioFileKind::OggVorbis}) {
        SCOPED_TRACE(audioFileKindName(kind));
        ToneFile tone;
        tone.kind = kind;
        tone.artwork = png;
        const Decoded d = load(make(tone, "art"), 1);
        ASSERT_EQ(d.status, QVStatus::noErr);
        EXPECT_EQ(d.artwork, png);
    }
    ToneFile plain;
    plain.kind = AudioFileKind::Flac;
    EXPECT_TRUE(load(make(plain, "plain"), 1).artwork.isEmpty());
}

TEST_F(SampleLoaderTest, OpenFailuresGiveTheirStatusAndLeaveThePreviousSongInPlace)
{
    ToneFile tone;
    const Decoded previous = load(make(tone, "previous"), 1);
    ASSERT_EQ(previous.status, QVStatus::noErr);
    store.albumArtData = "old art";
    const float* buffer = store.channelBuffers[0].get();

    const QString fifo = dir.filePath("fifo.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.mp3");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString empty = dir.filePath("empty.mp3");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = dir.filePath("notes.mp3");
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("These are not the sounds you are looking for.\n");
    }
    const struct {
        QString path;
        QV_Status status;
    } cases[] = {
        {dir.filePath("missing.mp3"), QVStatus::fileNotFound},
        {fifo, QVStatus::notReadable}, // and it must not block
        {folder, QVStatus::notReadable},
        {"/dev/zero", QVStatus::notReadable},
        {empty, QVStatus::endOfFile},
        {text, QVStatus::unsupportedFileType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        bool replaced = true;
        EXPECT_EQ(qvLoadFileIntoStore(store, c.path, &replaced), c.status);
        EXPECT_FALSE(replaced);
        EXPECT_EQ(store.totalFrames.load(), previous.frames);
        EXPECT_EQ(store.channelBuffers[0].get(), buffer);
        EXPECT_EQ(std::memcmp(buffer, previous.channels[0].data(), previous.frames * sizeof(float)), 0);
        EXPECT_EQ(store.albumArtData, QByteArray("old art"));
    }
}

TEST_F(SampleLoaderTest, TruncatedFilesLoadWhatDecodedAndSayDataEndedEarly)
{
    for (AudioFileKind kind : {AudioFileKind::Wav, AudioFileKind::Flac, AudioFileKind::Mp3}) {
        SCOPED_TRACE(audioFileKindName(kind));
        ToneFile tone;
        tone.kind = kind;
        tone.seconds = 30.0;
        const QString path = make(tone, "whole");
        const Decoded whole = load(path, 1);
        ASSERT_EQ(whole.status, QVStatus::noErr);
        QFile file(path);
        ASSERT_TRUE(file.resize(file.size() / 2 + 1));
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            const Decoded cut = load(path, threads);
            EXPECT_EQ(cut.status, QVStatus::noErr);
            // A cut WAV file's header no longer states a length FFmpeg believes: nothing to tell.
            EXPECT_EQ(cut.report.damage.endedShort, kind != AudioFileKind::Wav);
            EXPECT_TRUE(cut.replaced);
            EXPECT_GT(cut.frames, whole.frames / 3);
            EXPECT_LT(cut.frames, whole.frames * 2 / 3);
            // What is kept is what the whole file decodes to there (up to the lossy decoder's edge).
            const size_t compare = std::min<size_t>(cut.frames, whole.frames) - 4096;
            EXPECT_TRUE(std::equal(cut.channels[0].begin(), cut.channels[0].begin() + compare, whole.channels[0].begin()));
        }
    }
}

TEST_F(SampleLoaderTest, ASongBeyondTheAvailableMemoryStopsWithOutOfMemory)
{
    ToneFile tone;
    tone.seconds = 3.0;
    const QString path = make(tone, "big");
    // Room for about one second of stereo: the decode stops when the buffers cannot grow, keeping
    // whole reads only, and never writes past them.
    QV_SampleMemory::setAvailableBytesForTesting(44100 * 2 * sizeof(float));
    const Decoded d = load(path, 1);
    EXPECT_EQ(d.status, QVStatus::outOfMemory);
    EXPECT_TRUE(d.replaced);
    EXPECT_GT(d.frames, 0u);
    EXPECT_LE(d.frames, 44100u);
    EXPECT_EQ(d.frames % QV_SampleStore::kChunkFrames, 0u);
    EXPECT_LE(store.capacityFrames, 44100u);

    // Room for the song but not for the loader's usual margin: the buffers grow in place to the end.
    const uint64_t songBytes = 3 * 44100 * 2 * sizeof(float);
    QV_SampleMemory::setAvailableBytesForTesting(songBytes + 8192 * 2 * sizeof(float));
    const Decoded fits = load(path, 4);
    EXPECT_EQ(fits.status, QVStatus::noErr);
    EXPECT_EQ(fits.frames, 3u * 44100);
    EXPECT_EQ(store.capacityFrames, fits.frames); // the unused room is given back

    // Not even one read fits: nothing is decoded and nothing is held.
    QV_SampleMemory::setAvailableBytesForTesting(1000);
    const Decoded none = load(path, 1);
    EXPECT_EQ(none.status, QVStatus::outOfMemory);
    EXPECT_EQ(none.frames, 0u);
    EXPECT_EQ(store.channelBuffers[0].get(), nullptr);
}

TEST_F(SampleLoaderTest, ASongLoadedOverAnotherKeepsNothingOfIt)
{
    ToneFile longer;
    longer.kind = AudioFileKind::Flac;
    longer.seconds = 30.0;
    longer.frequencies = {441.3, 97.0};
    longer.noiseAmplitude = 0.2;
    ToneFile shorter;
    shorter.seconds = 20.0;
    shorter.frequencies = {1234.5, 660.0};
    const QString longPath = make(longer, "longer");
    const QString shortPath = make(shorter, "shorter");
    const struct {
        QString first, then;
    } cases[] = {{longPath, shortPath}, {shortPath, longPath}};
    for (int threads : {1, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(qPrintable(QString("%1 threads, %2 over %3").arg(threads).arg(c.then, c.first)));
            const Decoded alone = load(c.then, threads);
            ASSERT_EQ(load(c.first, threads).status, QVStatus::noErr);
            const Decoded over = loadOver(c.then, threads);
            EXPECT_EQ(over.status, QVStatus::noErr);
            ASSERT_EQ(over.frames, alone.frames);
            EXPECT_TRUE(over.channels == alone.channels);
            EXPECT_EQ(store.capacityFrames, over.frames);
        }
    }
    // A song that does not fit where the old one did leaves nothing held.
    QV_SampleMemory::setAvailableBytesForTesting(1000);
    const Decoded none = loadOver(longPath, 1);
    EXPECT_EQ(none.status, QVStatus::outOfMemory);
    EXPECT_EQ(store.channelBuffers[0].get(), nullptr);
    EXPECT_EQ(store.capacityFrames, 0u);
}

TEST_F(SampleLoaderTest, ReleaseEmptiesTheStore)
{
    ToneFile tone;
    tone.kind = AudioFileKind::Flac;
    tone.artwork = makeArtworkPng();
    ASSERT_EQ(load(make(tone, "song"), 1).status, QVStatus::noErr);
    qvReleaseStore(store);
    EXPECT_EQ(store.totalFrames.load(), 0u);
    EXPECT_EQ(store.capacityFrames, 0u);
    EXPECT_EQ(store.channelBuffers[0].get(), nullptr);
    EXPECT_TRUE(store.albumArtData.isEmpty());
}

TEST_F(SampleLoaderTest, DamagedLongFilesLoadSafelyWithEveryThread)
{
    QRandomGenerator random(1218);
    for (AudioFileKind kind : {AudioFileKind::Flac, AudioFileKind::Mp3, AudioFileKind::M4a}) {
        ToneFile tone;
        tone.kind = kind;
        tone.seconds = 24.0;
        const QString path = make(tone, "long");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(audioFileKindName(kind)) + " round " + std::to_string(round));
            QByteArray damaged = whole;
            const int at = int(whole.size() / 4 + random.bounded(whole.size() / 2));
            for (int i = at; i < at + 2000; ++i)
                damaged[i] = char(random.bounded(256));
            const QString broken = dir.filePath("broken" + audioFileSuffix(kind));
            QFile out(broken);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
            out.close();
            const Decoded serial = load(broken, 1);
            const Decoded parallel = load(broken, 4);
            // Whatever the damage does, both ways agree, and nothing lies outside the buffers.
            EXPECT_EQ(parallel.status, serial.status);
            ASSERT_EQ(parallel.frames, serial.frames);
            EXPECT_TRUE(parallel.channels == serial.channels);
            EXPECT_LE(store.totalFrames.load(), store.capacityFrames);
        }
    }
}

// In a child process that may map only a few megabytes more than it has, the song's buffers fail.
// Exits 0 when the load says -108 and holds nothing.
[[noreturn]] void loadUnderAddressSpaceLimit(QV_SampleStore& store, const QString& path)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    uint64_t mapped = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            mapped = line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
    const rlimit limit{mapped + (6u << 20), mapped + (6u << 20)};
    setrlimit(RLIMIT_AS, &limit);
    QV_SampleMemory::setAvailableBytesForTesting(uint64_t(1) << 40);
    bool replaced = false;
    const QV_Status result = qvLoadFileIntoStore(store, path, &replaced);
    std::fprintf(stderr, "load result %d, %llu frames\n", int(result), (unsigned long long)store.totalFrames.load());
    std::_Exit(result == QVStatus::outOfMemory && replaced && store.totalFrames.load() == 0 ? 0 : 1);
}

TEST_F(SampleLoaderTest, AFailingAllocationStopsWithOutOfMemoryAndWritesNothing)
{
    ToneFile tone;
    tone.kind = AudioFileKind::Mp3; // its decoder needs no threads of its own, whose stacks the limit refuses
    tone.seconds = 40.0; // 14 MB of samples
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve address space beyond any small limit";
#endif
    const QString path = make(tone, "song");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadUnderAddressSpaceLimit(store, path), ::testing::ExitedWithCode(0), "load result -108, 0 frames");
}

TEST_F(SampleLoaderTest, AStoreFormatWiderThanSixChannelsIsRefusedBeforeAnythingChanges)
{
    ToneFile tone;
    const QString path = make(tone, "song");
    ASSERT_EQ(load(path, 1).status, QVStatus::noErr);
    const uint64_t frames = store.totalFrames.load();
    store.audioBufferFormat = QV_AudioStreamBasicDescription::canonical(44100, 7);
    bool replaced = true;
    EXPECT_EQ(qvLoadFileIntoStore(store, path, &replaced), QVStatus::unsupportedDataFormat);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(store.totalFrames.load(), frames);
    store.audioBufferFormat = QV_AudioStreamBasicDescription::canonical();
}

TEST_F(SampleLoaderTest, AFileLongerThanItsHeaderSaysIsDecodedWholeAndGrowsInPlace)
{
    ToneFile tone;
    tone.kind = AudioFileKind::Flac;
    tone.seconds = 30.0;
    const QString path = make(tone, "understated");
    // The header's total sample count (the low 36 bits of the eight bytes after the stream
    // info's block sizes and frame sizes) now says 20 s.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray head = file.read(26);
    ASSERT_TRUE(head.startsWith("fLaC"));
    uint64_t packed = 0;
    for (int i = 18; i < 26; ++i)
        packed = (packed << 8) | uint8_t(head[i]);
    packed = (packed & ~((uint64_t(1) << 36) - 1)) | uint64_t(20 * 44100);
    for (int i = 25; i >= 18; --i, packed >>= 8)
        head[i] = char(packed & 0xff);
    file.seek(0);
    file.write(head);
    file.close();

    const Decoded serial = load(path, 1);
    const Decoded parallel = load(path, 4);
    ASSERT_EQ(serial.status, QVStatus::noErr);
    EXPECT_EQ(serial.frames, 30u * 44100);
    EXPECT_TRUE(parallel.report.fellBack); // the last segment ran past the room the header gave
    EXPECT_EQ(parallel.status, QVStatus::noErr);
    EXPECT_TRUE(parallel.channels == serial.channels);
    EXPECT_EQ(store.capacityFrames, store.totalFrames.load());
}
