/*
 * Generates audio files for the tests: sine tones, optionally with noise, tags and artwork,
 * encoded and muxed through the FFmpeg libraries. writeToneFile checks the description and passes
 * it to a ToneWriter, which opens the output and the encoder, adds the artwork, writes the header,
 * then the picture packet and the encoded tone, and finally the trailer. Streams have to exist
 * before the header, and packets belong between header and trailer, so these steps cannot be
 * swapped. Errors come back as text, and an empty string means success. The remaining functions
 * map kinds to names, make a PNG and count decoded frames with the ffmpeg tool.
 */
#include "audio_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace qvtest {

namespace {

// The names are those FFmpeg registers its muxers and encoders under. A defaultBitRate of 0 means
// that no bit rate is set on the encoder.
struct Codec {
    const char* muxer;
    const char* encoder;
    int defaultBitRate;
};

Codec codecFor(AudioFileKind kind)
{
    switch (kind) {
    case AudioFileKind::Wav: return {"wav", "pcm_s16le", 0};
    case AudioFileKind::Flac: return {"flac", "flac", 0};
    case AudioFileKind::Mp3: return {"mp3", "libmp3lame", 192000};
    case AudioFileKind::M4a: return {"ipod", "aac", 160000};
    case AudioFileKind::OggVorbis: return {"ogg", "libvorbis", 160000};
    case AudioFileKind::Opus: return {"ogg", "libopus", 128000};
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so
    // compilers can warn when a new kind is not handled.
    return {"wav", "pcm_s16le", 0};
}

QString avError(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return QString::fromUtf8(text);
}

// avformat_free_context does not close the output file, so that happens first. pb is null if
// opening the file failed.
struct FormatCloser {
    void operator()(AVFormatContext* ctx) const
    {
        if (ctx->pb)
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
// The FFmpeg free functions take the address of a pointer in order to null it; here that is just
// the deleter's own copy.
struct CodecCloser {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The sample format to encode with: the first the encoder takes among those we can fill.
AVSampleFormat pickSampleFormat(const AVCodec* codec)
{
    const AVSampleFormat wanted[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P,
                                     AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S32};
    // An encoder without a list does not say what it takes, so 16-bit interleaved is assumed.
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    // The outer loop runs over our own list, so our preference decides: an encoder offering S16
    // and then FLTP is given FLTP.
    for (AVSampleFormat w : wanted)
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == w)
                return w;
    return AV_SAMPLE_FMT_NONE;
}

// Planar formats have one buffer per channel, packed ones a single interleaved buffer. For packed
// stereo, sample 5 of channel 1 lands in slot 5 * 2 + 1 = 11.
void storeSample(AVFrame* frame, AVSampleFormat fmt, int channels, int channel, int index, double v)
{
    v = std::clamp(v, -1.0, 1.0);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int slot = planar ? index : index * channels + channel;
    uint8_t* base = frame->extended_data[planar ? channel : 0];
    // Mapping to the packed variant lets each case serve both layouts, since the slot and buffer
    // are already chosen.
    switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[slot] = float(v); break;
    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(base)[slot] = int16_t(std::lrint(v * 32767.0)); break;
    case AV_SAMPLE_FMT_S32:
        // The factor keeps full scale away from the ends of the range: 1.0 becomes 2145336163
        // rather than 2147483647.
        reinterpret_cast<int32_t*>(base)[slot] = int32_t(std::llrint(v * 2147483647.0 * 0.999));
        break;
    default: break;
    }
}

// A FLAC picture block, as Ogg files carry artwork in their comments.
QByteArray flacPictureBlock(const QByteArray& image)
{
    QByteArray block;
    // FLAC stores its numbers with the highest byte first, so 3 is appended as 00 00 00 03.
    auto put32 = [&block](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            block.append(char((v >> shift) & 0xff));
    };
    // Whatever lacks the PNG signature is labelled as JPEG.
    const QByteArray mime = image.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
    const QImage decoded = QImage::fromData(image);
    put32(3); // front cover
    put32(uint32_t(mime.size()));
    block.append(mime);
    put32(0); // no description
    put32(uint32_t(decoded.width()));
    put32(uint32_t(decoded.height()));
    // Colour depth in bits per pixel, followed by 0 for the palette size, as the picture is not
    // indexed.
    put32(24);
    put32(0);
    put32(uint32_t(image.size()));
    block.append(image);
    return block;
}

// Each step leaves its result in a member for later ones: _format first, then _encoder and _audio,
// then _picture if the artwork gets a stream of its own. The noise state and these pointers are
// not reset, so one writer serves one file.
class ToneWriter {
public:
    explicit ToneWriter(const ToneFile& tone) : _tone(tone), _codec(codecFor(tone.kind)) {}

    QString write(const QString& path)
    {
        if (QString e = openOutput(path); !e.isEmpty())
            return e;
        if (QString e = openEncoder(); !e.isEmpty())
            return e;
        if (QString e = addArtworkStream(); !e.isEmpty())
            return e;
        AVDictionary* opts = nullptr;
        // Has the MP4 family of muxers move the index to the front when the trailer is written.
        // Options a muxer does not know stay in the dictionary, which is freed below.
        if (_tone.indexFirst)
            av_dict_set(&opts, "movflags", "+faststart", 0);
        // Leaves out the Xing header frame, so the MP3 does not announce its length.
        if (_tone.bareStream && _tone.kind == AudioFileKind::Mp3)
            av_dict_set(&opts, "write_xing", "0", 0);
        int err = avformat_write_header(_format.get(), &opts);
        av_dict_free(&opts);
        if (err < 0)
            return "header: " + avError(err);
        if (QString e = writeArtworkPacket(); !e.isEmpty())
            return e;
        if (QString e = encodeTone(); !e.isEmpty())
            return e;
        err = av_write_trailer(_format.get());
        return err < 0 ? "trailer: " + avError(err) : QString();
    }

private:
    // libopus accepts only a few rates and 44100 is not among them, so Opus ignores the requested
    // rate. One second is then 48000 samples.
    int encodeRate() const { return _tone.kind == AudioFileKind::Opus ? 48000 : _tone.sampleRate; }

    QString openOutput(const QString& path)
    {
        AVFormatContext* ctx = nullptr;
        const QByteArray file = path.toUtf8();
        // A bare M4a is the same AAC encoding in an ADTS stream instead of an MP4 container.
        const char* muxer = _tone.bareStream && _tone.kind == AudioFileKind::M4a ? "adts" : _codec.muxer;
        int err = avformat_alloc_output_context2(&ctx, nullptr, muxer, file.constData());
        if (err < 0 || !ctx)
            return "muxer: " + avError(err);
        // Ownership passes to _format before the file is opened, so a failed open still frees the
        // context.
        _format.reset(ctx);
        err = avio_open(&ctx->pb, file.constData(), AVIO_FLAG_WRITE);
        if (err < 0)
            return "open: " + avError(err);
        // Tags are set here because the header is written from them; empty values are skipped
        // rather than stored as blank tags.
        auto tag = [ctx](const char* key, const QString& value) {
            if (!value.isEmpty())
                av_dict_set(&ctx->metadata, key, value.toUtf8().constData(), 0);
        };
        tag("title", _tone.title);
        tag("artist", _tone.artist);
        tag("album", _tone.album);
        return {};
    }

    QString openEncoder()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(_codec.encoder);
        if (!codec)
            return QString("no encoder ") + _codec.encoder;
        _encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* enc = _encoder.get();
        enc->sample_rate = encodeRate();
        av_channel_layout_default(&enc->ch_layout, _tone.channels);
        enc->sample_fmt = pickSampleFormat(codec);
        if (enc->sample_fmt == AV_SAMPLE_FMT_NONE)
            return "no usable sample format";
        enc->time_base = AVRational{1, enc->sample_rate};
        // A negative quality selects bit rate mode, while 0 is a valid quality. FFmpeg expects the
        // value in lambda units, hence the scaling.
        if (_tone.vbrQuality >= 0 && (_tone.kind == AudioFileKind::Mp3 || _tone.kind == AudioFileKind::OggVorbis)) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = FF_QP2LAMBDA * _tone.vbrQuality;
        } else if (_codec.defaultBitRate) {
            enc->bit_rate = _tone.bitRate ? _tone.bitRate : _codec.defaultBitRate;
        }
        if (_tone.kind == AudioFileKind::M4a || _tone.kind == AudioFileKind::Opus)
            enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        // Containers such as MP4 keep the codec setup in their header instead of the stream. The
        // encoder has to know this before it is opened, as it then places the setup in its
        // extradata.
        if (_format->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int err = avcodec_open2(enc, codec, nullptr);
        if (err < 0)
            return "encoder: " + avError(err);
        _audio = avformat_new_stream(_format.get(), nullptr);
        // Copied only after opening, which is when the encoder has filled in its extradata and
        // frame size.
        avcodec_parameters_from_context(_audio->codecpar, enc);
        _audio->time_base = enc->time_base;
        // Ogg carries tags per stream, so the file's tags are copied to the audio stream. The
        // artwork comment joins them there later.
        if (_tone.kind == AudioFileKind::OggVorbis || _tone.kind == AudioFileKind::Opus)
            av_dict_copy(&_audio->metadata, _format->metadata, 0);
        return {};
    }

    // Artwork takes one of three ways: a base64 comment on the audio stream for Ogg, an error for
    // WAV, and an attached picture stream otherwise. It needs _audio, so openEncoder must have
    // run.
    QString addArtworkStream()
    {
        if (_tone.artwork.isEmpty())
            return {};
        if (_tone.kind == AudioFileKind::OggVorbis || _tone.kind == AudioFileKind::Opus) {
            const QByteArray b64 = flacPictureBlock(_tone.artwork).toBase64();
            av_dict_set(&_audio->metadata, "METADATA_BLOCK_PICTURE", b64.constData(), 0);
            return {};
        }
        if (_tone.kind == AudioFileKind::Wav)
            return "WAV files carry no artwork here";
        _picture = avformat_new_stream(_format.get(), nullptr);
        _picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
        _picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        const bool png = _tone.artwork.startsWith("\x89PNG");
        _picture->codecpar->codec_id = png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
        const QImage decoded = QImage::fromData(_tone.artwork);
        _picture->codecpar->width = decoded.width();
        _picture->codecpar->height = decoded.height();
        _picture->time_base = AVRational{1, 90000};
        return {};
    }

    // Without a picture stream there is nothing to send, which covers Ogg too, where the image
    // already sits in the comments. The write call takes over the packet's data, leaving only the
    // empty packet to free.
    QString writeArtworkPacket()
    {
        if (!_picture)
            return {};
        std::unique_ptr<AVPacket, PacketCloser> pkt(av_packet_alloc());
        if (av_new_packet(pkt.get(), int(_tone.artwork.size())) < 0)
            return "artwork packet";
        memcpy(pkt->data, _tone.artwork.constData(), size_t(_tone.artwork.size()));
        pkt->stream_index = _picture->index;
        pkt->flags |= AV_PKT_FLAG_KEY;
        int err = av_interleaved_write_frame(_format.get(), pkt.get());
        return err < 0 ? "artwork: " + avError(err) : QString();
    }

    double frequencyOf(int channel) const
    {
        if (_tone.frequencies.empty())
            return 440.0;
        // Channels beyond the list repeat its last entry: {440, 880} with four channels gives 440,
        // 880, 880, 880.
        return _tone.frequencies[std::min<size_t>(size_t(channel), _tone.frequencies.size() - 1)];
    }

    QString encodeTone()
    {
        AVCodecContext* enc = _encoder.get();
        const int rate = encodeRate();
        const int64_t total = int64_t(std::llround(_tone.seconds * rate));
        // Encoders without a fixed frame size, such as PCM, get blocks of 1024 samples. The others
        // must get exactly frame_size samples, except in the last frame, which may be shorter.
        const bool variable = (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size == 0;
        const int frameSize = variable ? 1024 : enc->frame_size;
        std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
        int64_t written = 0;
        while (written < total) {
            const int n = int(std::min<int64_t>(frameSize, total - written));
            // Dropping the old buffer also clears the frame's fields, so they are set again on
            // each pass. The encoder may still hold the previous buffer, so it is not reused.
            av_frame_unref(frame.get());
            frame->nb_samples = n;
            frame->format = enc->sample_fmt;
            frame->sample_rate = rate;
            av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return "frame buffer";
            for (int c = 0; c < _tone.channels; ++c) {
                // The phase is computed from the absolute position written + i, not from the start
                // of the frame, so the sine runs on without a jump at frame borders.
                const double w = 2.0 * M_PI * frequencyOf(c) / rate;
                for (int i = 0; i < n; ++i)
                    storeSample(frame.get(), enc->sample_fmt, _tone.channels, c, i,
                                toneAmplitudeAt(double(written + i) / rate) * std::sin(w * double(written + i)) +
                                    nextNoise(double(written + i) / rate));
            }
            frame->pts = written;
            written += n;
            if (QString e = send(frame.get()); !e.isEmpty())
                return e;
        }
        // A null frame flushes the encoder, which may still hold samples. With a length of zero
        // this is the only call made.
        return send(nullptr);
    }

    // A negative silentFrom means the tone never stops. Only the sine is silenced; noise is added
    // separately.
    double toneAmplitudeAt(double seconds) const
    {
        return _tone.silentFrom >= 0 && seconds >= _tone.silentFrom ? 0.0 : _tone.amplitude;
    }

    // A small linear congruential generator: the same noise on every run and machine.
    double nextNoise(double seconds)
    {
        if (_tone.noiseAmplitude <= 0)
            return 0.0;
        // The state advances before the time checks, so turning bursts on or off does not change
        // which value a given sample draws.
        _noiseState = _noiseState * 6364136223846793005ull + 1442695040888963407ull;
        // Passes the first 0.4 seconds of every 5: at 10.2 the remainder is 0.2 and noise sounds,
        // at 10.5 it is 0.5 and there is none.
        if (_tone.noiseInBursts && std::fmod(seconds, 5.0) >= 0.4)
            return 0.0;
        // A single window of 0.3 seconds, so a burst at 2.0 covers 2.0 up to but not including
        // 2.3. If both kinds are set, a sample must pass both checks.
        if (_tone.noiseBurstAt >= 0 && (seconds < _tone.noiseBurstAt || seconds >= _tone.noiseBurstAt + 0.3))
            return 0.0;
        // The top 53 bits, as many as a double holds exactly, give a value from 0 to just below 1,
        // which is then stretched to -1 up to just below 1.
        return _tone.noiseAmplitude * (double(_noiseState >> 11) / double(1ull << 53) * 2.0 - 1.0);
    }

    // One frame may yield no packet or several, so packets are drained until the encoder reports
    // EAGAIN, wanting more input, or EOF after the flush. Both are normal ends.
    QString send(AVFrame* frame)
    {
        int err = avcodec_send_frame(_encoder.get(), frame);
        if (err < 0)
            return "encode: " + avError(err);
        std::unique_ptr<AVPacket, PacketCloser> pkt(av_packet_alloc());
        while ((err = avcodec_receive_packet(_encoder.get(), pkt.get())) >= 0) {
            // Writing the header may change the stream's time base, so timestamps are converted
            // from the encoder's.
            av_packet_rescale_ts(pkt.get(), _encoder->time_base, _audio->time_base);
            pkt->stream_index = _audio->index;
            if ((err = av_interleaved_write_frame(_format.get(), pkt.get())) < 0)
                return "write: " + avError(err);
        }
        return (err == AVERROR(EAGAIN) || err == AVERROR_EOF) ? QString() : "encode: " + avError(err);
    }

    // Held by reference, so the description must outlive the writer.
    const ToneFile& _tone;
    Codec _codec;
    // Owns the streams that _audio and _picture point to.
    std::unique_ptr<AVFormatContext, FormatCloser> _format;
    std::unique_ptr<AVCodecContext, CodecCloser> _encoder;
    AVStream* _audio = nullptr;
    AVStream* _picture = nullptr;
    // Each writer starts from this same seed, so equal descriptions draw equal noise.
    uint64_t _noiseState = 0x2545F4914F6CDD1Dull;
};

} // namespace

// A length of zero is allowed and gives a file without tone samples.
QString writeToneFile(const QString& path, const ToneFile& tone)
{
    if (tone.channels < 1 || tone.channels > 8 || tone.seconds < 0 || tone.sampleRate <= 0)
        return "bad tone description";
    ToneWriter writer(tone);
    return writer.write(path);
}

QString writeTone(const QString& path, double seconds, AudioFileKind kind)
{
    ToneFile tone;
    tone.kind = kind;
    tone.seconds = seconds;
    return writeToneFile(path, tone);
}

QString audioFileSuffix(AudioFileKind kind)
{
    switch (kind) {
    case AudioFileKind::Wav: return ".wav";
    case AudioFileKind::Flac: return ".flac";
    case AudioFileKind::Mp3: return ".mp3";
    case AudioFileKind::M4a: return ".m4a";
    case AudioFileKind::OggVorbis: return ".ogg";
    case AudioFileKind::Opus: return ".opus";
    }
    return {};
}

// Names the codec rather than the suffix: OggVorbis is "vorbis" here but ".ogg" above.
const char* audioFileKindName(AudioFileKind kind)
{
    switch (kind) {
    case AudioFileKind::Wav: return "wav";
    case AudioFileKind::Flac: return "flac";
    case AudioFileKind::Mp3: return "mp3";
    case AudioFileKind::M4a: return "m4a";
    case AudioFileKind::OggVorbis: return "vorbis";
    case AudioFileKind::Opus: return "opus";
    }
    return "?";
}

QByteArray makeArtworkPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(52, 152, 219));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Decodes to 44100 Hz stereo floats whatever the source has, so the result counts frames at that
// rate: a second of 48000 Hz audio gives about 44100. A frame is 2 * 4 = 8 bytes. If the tool
// cannot start, the result is 0.
qint64 ffmpegToolFrames(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "quiet", "-i", path, "-f", "f32le", "-ar", "44100", "-ac", "2", "-"});
    qint64 bytes = 0;
    // Reading goes on while the tool runs, so its output pipe does not fill up, and continues
    // after it exits until the buffered rest is counted.
    while (ffmpeg.state() != QProcess::NotRunning || ffmpeg.bytesAvailable() > 0) {
        ffmpeg.waitForReadyRead(1000);
        bytes += ffmpeg.readAllStandardOutput().size();
    }
    return bytes / qint64(2 * sizeof(float));
}

} // namespace qvtest
