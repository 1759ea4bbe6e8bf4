/*
 * Gathers float samples in one reused frame and passes each full frame through the encoder to the
 * muxer. The calls go open(), write() as often as needed, then finish(). write() fills the frame,
 * sendPendingFrame() hands it to the encoder, and drainPackets() moves the packets that are ready
 * into the file. Between calls _pending tells how far the frame is filled and _written how many
 * samples were sent, which is also the next timestamp.
 */
#include "export/QV_AudioFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>

struct QV_AudioFileWriter::Contexts {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // The free functions accept null, so this also cleans up after an open() that stopped halfway.
    // pb is closed first because avformat_free_context() does not close it; stream belongs to
    // format and goes with it. No trailer is written here, only in finish().
    ~Contexts()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {

// Encoder frames for encoders that take any size (PCM).
constexpr int kDefaultFrameSamples = 4096;

// 16-bit for the lossless formats, float for the lossy ones (their own sample format).
AVSampleFormat sampleFormatFor(QV_ExportFormat format)
{
    // write() knows just these two layouts: interleaved 16-bit and one float plane per channel.
    return format == QV_ExportFormat::Wav || format == QV_ExportFormat::Flac ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
}

int16_t toS16(float v)
{
    // Without the clamp a loud sample would not fit 16 bits: 1.5 becomes 32767 and -1.5 becomes
    // -32767.
    return int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

QV_AudioFileWriter::QV_AudioFileWriter() = default;
// Defined here because unique_ptr can destroy Contexts only where the type is complete.
QV_AudioFileWriter::~QV_AudioFileWriter() = default;

QString QV_AudioFileWriter::errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

int QV_AudioFileWriter::open(const QString& path, QV_ExportFormat format, int sampleRate, int channels,
                             const QMap<QByteArray, QString>& tags)
{
    _c = std::make_unique<Contexts>();
    _channels = channels;
    _pending = 0;
    _written = 0;
    const QByteArray file = QFile::encodeName(path);
    int err = avformat_alloc_output_context2(&_c->format, nullptr, QV_ExportFormats::muxerName(format), file.constData());
    if (err < 0)
        return err;
    if ((err = openEncoder(format, sampleRate, channels)) < 0)
        return err;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        // Containers keep tags in the file (WAV, FLAC, MP3) or with the stream (Ogg).
        av_dict_set(&_c->format->metadata, it.key().constData(), it.value().toUtf8().constData(), 0);
        av_dict_set(&_c->stream->metadata, it.key().constData(), it.value().toUtf8().constData(), 0);
    }
    // The file is opened only after the encoder is ready, so a missing encoder does not truncate a
    // file already at path. The header needs the stream's parameters, so it comes last.
    if ((err = avio_open(&_c->format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
        return err;
    err = avformat_write_header(_c->format, nullptr);
    // avformat_write_header() may return a positive value on success; callers get 0.
    return err < 0 ? err : 0;
}

int QV_AudioFileWriter::openEncoder(QV_ExportFormat format, int sampleRate, int channels)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(QV_ExportFormats::encoderName(format));
    if (!codec)
        return AVERROR_ENCODER_NOT_FOUND;
    // Stored in _c at once, so every early return below leaves it to ~Contexts() to free.
    AVCodecContext* enc = _c->encoder = avcodec_alloc_context3(codec);
    if (!enc)
        return AVERROR(ENOMEM);
    enc->sample_rate = sampleRate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->sample_fmt = sampleFormatFor(format);
    // One tick per sample, which lets sendPendingFrame() use a plain sample count as pts.
    enc->time_base = AVRational{1, sampleRate};
    if (format == QV_ExportFormat::Mp3) {
        enc->bit_rate = 256000;
    } else if (format == QV_ExportFormat::OggVorbis) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 6;
    }
    // Must be set before avcodec_open2(): such containers want the codec's headers up front, not
    // inside the packets.
    if (_c->format->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(enc, codec, nullptr);
    if (err < 0)
        return err;
    _c->stream = avformat_new_stream(_c->format, nullptr);
    if (!_c->stream)
        return AVERROR(ENOMEM);
    _c->stream->time_base = enc->time_base;
    // Copied after the encoder is open, so the headers it produced reach the muxer too.
    if ((err = avcodec_parameters_from_context(_c->stream->codecpar, enc)) < 0)
        return err;
    // Encoders with a fixed frame size must get exactly that many samples in each frame but the
    // last; PCM reports 0 and gets 4096.
    _frameCapacity = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 0
                         ? kDefaultFrameSamples
                         : enc->frame_size;
    _c->frame = av_frame_alloc();
    _c->packet = av_packet_alloc();
    if (!_c->frame || !_c->packet)
        return AVERROR(ENOMEM);
    _c->frame->format = enc->sample_fmt;
    _c->frame->sample_rate = sampleRate;
    _c->frame->nb_samples = _frameCapacity;
    if ((err = av_channel_layout_copy(&_c->frame->ch_layout, &enc->ch_layout)) < 0)
        return err;
    return av_frame_get_buffer(_c->frame, 0);
}

int QV_AudioFileWriter::write(const float* const* channels, uint32_t frames)
{
    if (!_c || !_c->frame)
        return AVERROR(EINVAL);
    AVFrame* f = _c->frame;
    const bool planar = f->format == AV_SAMPLE_FMT_FLTP;
    uint32_t done = 0;
    while (done < frames) {
        // The encoder may still hold the buffer of the frame sent before; writing into it would
        // change audio not yet encoded.
        if (int err = av_frame_make_writable(f); err < 0)
            return err;
        // With a capacity of 4096, 4000 pending and 500 frames given, the first round takes 96 and
        // sends the frame, the second takes 404.
        const int take = int(std::min<uint32_t>(frames - done, uint32_t(_frameCapacity - _pending)));
        for (int ch = 0; ch < _channels; ++ch) {
            const float* from = channels[ch] + done;
            if (planar) {
                std::copy(from, from + take, reinterpret_cast<float*>(f->extended_data[ch]) + _pending);
            } else {
                // In stereo with 10 samples pending, channel 1 starts at index 10 * 2 + 1 = 21 and
                // moves on by 2.
                int16_t* to = reinterpret_cast<int16_t*>(f->extended_data[0]) + _pending * _channels + ch;
                for (int n = 0; n < take; ++n, to += _channels)
                    *to = toS16(from[n]);
            }
        }
        _pending += take;
        done += uint32_t(take);
        if (_pending == _frameCapacity)
            if (int err = sendPendingFrame(); err < 0)
                return err;
    }
    return 0;
}

int QV_AudioFileWriter::sendPendingFrame()
{
    AVFrame* f = _c->frame;
    f->nb_samples = _pending;
    f->pts = _written;
    int err = avcodec_send_frame(_c->encoder, f);
    _written += _pending;
    _pending = 0;
    // Back to full size after a short frame, since av_frame_make_writable() sizes a new buffer by
    // nb_samples.
    f->nb_samples = _frameCapacity;
    return err < 0 ? err : drainPackets();
}

int QV_AudioFileWriter::drainPackets()
{
    for (;;) {
        int err = avcodec_receive_packet(_c->encoder, _c->packet);
        // EAGAIN means the encoder wants more input, EOF that it is flushed; both are the normal
        // end of the loop.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return 0;
        if (err < 0)
            return err;
        // The muxer may have chosen another time base for the stream while writing the header.
        av_packet_rescale_ts(_c->packet, _c->encoder->time_base, _c->stream->time_base);
        _c->packet->stream_index = _c->stream->index;
        err = av_interleaved_write_frame(_c->format, _c->packet);
        if (err < 0)
            return err;
        // Output is buffered, so a full disk may show up only in pb->error while the write call
        // itself succeeds.
        if (_c->format->pb->error < 0)
            return _c->format->pb->error;
    }
}

int QV_AudioFileWriter::finish()
{
    if (!_c || !_c->frame)
        return AVERROR(EINVAL);
    // The order matters: the partly filled frame, then a null frame that makes the encoder give up
    // what it holds back, then the trailer. A failed step skips the later ones, but the file is
    // closed all the same and the first error is the one returned.
    int err = _pending > 0 ? sendPendingFrame() : 0;
    if (err >= 0)
        err = avcodec_send_frame(_c->encoder, nullptr);
    if (err >= 0)
        err = drainPackets();
    if (err >= 0)
        err = av_write_trailer(_c->format);
    const int closed = closeFile();
    return err < 0 ? err : closed;
}

int QV_AudioFileWriter::closeFile()
{
    AVIOContext* pb = _c->format->pb;
    if (!pb)
        return 0;
    // The error is read between flush and close, because closing frees pb. avio_closep() also
    // nulls the pointer, so ~Contexts() does not close it again.
    avio_flush(pb);
    const int ioError = pb->error;
    const int err = avio_closep(&_c->format->pb);
    return ioError < 0 ? ioError : err;
}
