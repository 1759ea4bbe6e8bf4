// PCM read straight from a WAV file's bytes (how the fast loader's decoders read it) against the
// decoder's own frames: every sample type, and files whose data is not one plain chunk.
#include "platform/audio/QV_AudioDecoder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Every frame's bytes from the decoder's position on, and whether their stamps follow on.
struct Decoded {
    QByteArray bytes;
    int64_t firstStamp = -1;
    bool stampsFollowOn = true;
    bool ok = true;
};

Decoded decodeOn(QV_AudioDecoder& decoder)
{
    Decoded d;
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    int64_t expected = -1;
    for (;;) {
        bool finished = false;
        if (decoder.nextFrame(frame.get(), &finished) != QVStatus::noErr) {
            d.ok = false;
            return d;
        }
        if (finished)
            return d;
        if (d.firstStamp < 0)
            d.firstStamp = frame->pts;
        d.stampsFollowOn = d.stampsFollowOn && (expected < 0 || frame->pts == expected);
        expected = frame->pts + frame->nb_samples;
        const int bytes = frame->nb_samples * frame->ch_layout.nb_channels *
                          av_get_bytes_per_sample(AVSampleFormat(frame->format));
        d.bytes.append(reinterpret_cast<const char*>(frame->data[0]), bytes);
        av_frame_unref(frame.get());
    }
}

QString makeWav(const QString& path, const char* codec, int rate, int channels)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("sine=f=441:r=%1:d=3,volume=0.7").arg(rate), "-ac", QString::number(channels),
                            "-c:a", codec, path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return "ffmpeg could not write " + path + ": " + ffmpeg.readAllStandardError();
    return {};
}

uint32_t readLe32(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(bytes[at + i]);
    return v;
}

QByteArray le32(uint32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// The offset of the first chunk named `tag` after the RIFF header, or -1.
int chunkAt(const QByteArray& wav, const char* tag)
{
    for (int at = 12; at + 8 <= wav.size();) {
        if (wav.mid(at, 4) == tag)
            return at;
        const uint32_t size = readLe32(wav, at + 4);
        at += 8 + int(size + (size & 1));
    }
    return -1;
}

enum class Change {
    None,
    SecondDataChunk,  // a LIST chunk after the data, then more samples in a data chunk of their own
    DataSizeTooLarge, // the data chunk states twice what the file holds
    ByteRateWrong,    // the header's bytes per second are twice what the samples take
};

void change(const QString& path, Change how)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray wav = file.readAll();
    const int data = chunkAt(wav, "data");
    const int format = chunkAt(wav, "fmt ");
    ASSERT_GT(data, 0);
    ASSERT_GT(format, 0);
    if (how == Change::SecondDataChunk) {
        const QByteArray more = wav.mid(data + 8 + 4800, 48000);
        wav += "LIST" + le32(12) + "INFOjunkjunk";
        wav += "data" + le32(uint32_t(more.size())) + more;
        wav.replace(4, 4, le32(uint32_t(wav.size() - 8)));
    } else if (how == Change::DataSizeTooLarge) {
        wav.replace(data + 4, 4, le32(readLe32(wav, data + 4) * 2));
    } else if (how == Change::ByteRateWrong) {
        wav.replace(format + 16, 4, le32(readLe32(wav, format + 16) * 2));
    }
    file.seek(0);
    file.write(wav);
}

} // namespace

TEST(PcmFileSpanTest, ReadingStraightFromTheFileGivesTheDecodersFramesAndStamps)
{
    QTemporaryDir dir;
    const struct {
        const char* codec;
        int rate;
        int channels;
        Change change;
        bool straight; // whether the samples are read straight from the file
    } cases[] = {
        {"pcm_s16le", 44100, 2, Change::None, true},
        {"pcm_u8", 44100, 2, Change::None, true},
        {"pcm_s32le", 48000, 2, Change::None, true},
        {"pcm_f32le", 44100, 1, Change::None, true},
        {"pcm_f64le", 22050, 2, Change::None, true},
        {"pcm_s16le", 44100, 6, Change::None, true},
        // The span widens 24-bit samples to 32 bits as the decoder does.
        {"pcm_s24le", 44100, 2, Change::None, true},
        {"pcm_s24le", 48000, 1, Change::None, true},
        // A-law, which the decoder expands through its table, is left to it.
        {"pcm_alaw", 8000, 1, Change::None, false},
        // The span stays in the first data chunk; the demuxer goes on into the second.
        {"pcm_s16le", 44100, 2, Change::SecondDataChunk, true},
        // The demuxer ends the data with the file, and so does the span.
        {"pcm_s16le", 44100, 2, Change::DataSizeTooLarge, true},
        // The demuxer's seeks miss where the samples lie: the span sees it and stays out.
        {"pcm_s16le", 44100, 2, Change::ByteRateWrong, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate) + " Hz " + std::to_string(c.channels) +
                     " ch, change " + std::to_string(int(c.change)));
        const QString path = dir.filePath("song.wav");
        ASSERT_EQ(makeWav(path, c.codec, c.rate, c.channels), QString());
        change(path, c.change);

        QV_AudioDecoder plain;
        ASSERT_EQ(plain.open(path), QVStatus::noErr);
        const Decoded whole = decodeOn(plain);
        ASSERT_TRUE(whole.ok);
        ASSERT_GT(whole.bytes.size(), 0);

        QV_AudioDecoder straight;
        ASSERT_EQ(straight.openSameFile(plain), QVStatus::noErr);
        EXPECT_EQ(straight.readPcmFromFile(), c.straight);
        const Decoded fromStart = decodeOn(straight);
        EXPECT_TRUE(fromStart.ok);
        EXPECT_EQ(fromStart.firstStamp, whole.firstStamp);
        EXPECT_TRUE(fromStart.stampsFollowOn);
        EXPECT_TRUE(fromStart.bytes == whole.bytes);

        // From two thirds in, across the span's end, as the last segment of a load reads: what the
        // demuxer gives after the same seek.
        const AVCodecContext* codec = plain.codecContext();
        const int frameBytes = codec->ch_layout.nb_channels * av_get_bytes_per_sample(codec->sample_fmt);
        const int64_t from = whole.bytes.size() / frameBytes * 2 / 3;
        ASSERT_EQ(plain.seekBackwardTo(from, 0), QVStatus::noErr);
        ASSERT_EQ(straight.seekBackwardTo(from, 0), QVStatus::noErr);
        const Decoded plainOn = decodeOn(plain);
        const Decoded straightOn = decodeOn(straight);
        EXPECT_TRUE(straightOn.ok);
        EXPECT_EQ(straightOn.firstStamp, plainOn.firstStamp);
        EXPECT_TRUE(straightOn.stampsFollowOn);
        EXPECT_TRUE(straightOn.bytes == plainOn.bytes);
        if (c.straight) { // and a seek lands on its frame
            EXPECT_EQ(straightOn.firstStamp, from);
            EXPECT_TRUE(straightOn.bytes == whole.bytes.mid(from * frameBytes));
        }
    }
}
