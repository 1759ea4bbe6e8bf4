// The MP3 frame walk that finds a parallel load's seek points: on real files it must find every
// packet the demuxer gives, at the demuxer's byte position and time stamp, and stop where the
// demuxer would have to resynchronise; a load of such a file still comes out as the serial one.
#include "audio/engine/QV_Mp3FrameWalk.h"
#include "audio/engine/QV_SampleLoader.h"
#include "platform/audio/QV_AudioDecoder.h"
#include "support/audio_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qvtest;

namespace {

struct Place {
    int64_t position;
    int64_t timestamp;
};

// Every packet of the file as its demuxer reads it.
std::vector<Place> demuxerPlaces(QV_AudioDecoder& decoder)
{
    std::vector<Place> places;
    for (;;) {
        Place p{};
        bool key = false;
        bool finished = false;
        if (decoder.nextPacketPlace(&p.position, &p.timestamp, &key, &finished) != QVStatus::noErr || finished)
            return places;
        places.push_back(p);
    }
}

// The frames the walk finds from the demuxer's first packet, stamped as the demuxer stamps them.
std::vector<Place> walkedPlaces(const QV_AudioDecoder& decoder, const Place& first, int64_t* stoppedAt)
{
    QV_FileWindow file = decoder.fileWindow();
    QV_Mp3FrameWalk walk(file, first.position);
    const int64_t duration = av_rescale_q(walk.samplesPerFrame(), AVRational{1, decoder.sampleRate()},
                                          decoder.stream()->time_base);
    std::vector<Place> places;
    for (; walk.atFrame(); walk.next())
        places.push_back({walk.position(), first.timestamp + walk.index() * duration});
    *stoppedAt = walk.position();
    return places;
}

QString writeMp3(const QTemporaryDir& dir, const QString& stem, ToneFile tone)
{
    tone.kind = AudioFileKind::Mp3;
    const QString path = dir.filePath(stem + ".mp3");
    EXPECT_EQ(writeToneFile(path, tone), QString());
    return path;
}

QV_NativePath nativePath(const QString& path)
{
    return QV_NativePath(QFile::encodeName(path));
}

} // namespace

TEST(Mp3FrameWalkTest, FindsEveryPacketTheDemuxerReadsWhereItReadsIt)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int rate;
        int channels;
        int bitRate;
        int vbrQuality;
        bool bareStream;
        bool tagged;
    } cases[] = {
        {"cbr", 44100, 2, 0, -1, false, false},
        {"vbr", 48000, 2, 0, 2, false, false},
        {"mono-32k", 32000, 1, 64000, -1, false, false},
        {"mpeg2-vbr", 22050, 2, 0, 6, false, false},
        {"mpeg2.5", 11025, 1, 32000, -1, false, false},
        {"no-xing-header", 44100, 2, 0, 5, true, false},
        {"tags-both-ends", 44100, 2, 0, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToneFile tone;
        tone.seconds = 7.0;
        tone.sampleRate = c.rate;
        tone.channels = c.channels;
        tone.bitRate = c.bitRate;
        tone.vbrQuality = c.vbrQuality;
        tone.bareStream = c.bareStream;
        tone.frequencies = {441.3, 1234.5};
        tone.noiseAmplitude = 0.05; // frames of many sizes in the variable-rate files
        if (c.tagged) {
            tone.title = "A title";
            tone.artwork = makeArtworkPng(40, 30);
        }
        const QString path = writeMp3(dir, c.name, tone);
        if (c.tagged) { // an ID3v1 tag after the last frame
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray("TAG") + QByteArray(125, 'x'));
        }
        QV_AudioDecoder decoder;
        ASSERT_EQ(decoder.open(nativePath(path)), QVStatus::noErr);
        const std::vector<Place> packets = demuxerPlaces(decoder);
        ASSERT_GT(packets.size(), 100u);
        int64_t stoppedAt = 0;
        const std::vector<Place> walked = walkedPlaces(decoder, packets.front(), &stoppedAt);
        ASSERT_EQ(walked.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(walked[i].position, packets[i].position) << "frame " << i;
            ASSERT_EQ(walked[i].timestamp, packets[i].timestamp) << "frame " << i;
        }
        EXPECT_EQ(stoppedAt, QFileInfo(path).size() - (c.tagged ? 128 : 0));
    }
}

TEST(Mp3FrameWalkTest, StopsAtBytesThatAreNoFrameAndTheLoadStillComesOutAsTheSerialOne)
{
    QTemporaryDir dir;
    ToneFile tone;
    tone.seconds = 40.0; // a parallel load in several segments on four threads
    tone.frequencies = {441.3, 1234.5};
    const QString path = writeMp3(dir, "junk", tone);

    // Junk spliced in between two frames a third of the way in: the demuxer resynchronises past it.
    QV_AudioDecoder clean;
    ASSERT_EQ(clean.open(nativePath(path)), QVStatus::noErr);
    const std::vector<Place> packets = demuxerPlaces(clean);
    const int64_t junkAt = packets[packets.size() / 3].position;
    clean.close();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    bytes.insert(junkAt, QByteArray(777, char(0x5a)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    QV_AudioDecoder decoder;
    ASSERT_EQ(decoder.open(nativePath(path)), QVStatus::noErr);
    const std::vector<Place> spliced = demuxerPlaces(decoder);
    int64_t stoppedAt = 0;
    const std::vector<Place> walked = walkedPlaces(decoder, spliced.front(), &stoppedAt);
    EXPECT_EQ(stoppedAt, junkAt);
    ASSERT_EQ(walked.size(), packets.size() / 3);
    for (size_t i = 0; i < walked.size(); ++i)
        ASSERT_EQ(walked[i].position, spliced[i].position) << "frame " << i;

    // A file cut short while it is walked ends the walk where the bytes end (the last frame whose
    // header is left may be cut, as the demuxer's last packet would be).
    QV_FileWindow window = decoder.fileWindow();
    ASSERT_TRUE(QFile::resize(path, junkAt / 2));
    QV_Mp3FrameWalk cut(window, spliced.front().position);
    while (cut.atFrame())
        cut.next();
    EXPECT_LE(cut.position(), junkAt / 2 + 1441); // the longest MPEG audio frame
    EXPECT_GT(cut.index(), 10);
    decoder.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    QV_SampleStore serial;
    QV_SampleStore parallel;
    bool replaced = false;
    qvSetLoaderThreadCount(1);
    ASSERT_EQ(qvLoadFileIntoStore(serial, nativePath(path), &replaced), QVStatus::noErr);
    qvSetLoaderThreadCount(4);
    ASSERT_EQ(qvLoadFileIntoStore(parallel, nativePath(path), &replaced), QVStatus::noErr);
    qvSetLoaderThreadCount(0);
    ASSERT_EQ(parallel.totalFrames.load(), serial.totalFrames.load());
    for (uint32_t c = 0; c < serial.channelCount(); ++c)
        EXPECT_EQ(std::memcmp(parallel.channelBuffers[c].get(), serial.channelBuffers[c].get(),
                              serial.totalFrames.load() * sizeof(float)),
                  0)
            << "channel " << c;
}
