#include "platform/audio/QV_PcmFileSpan.h"

#include "platform/audio/QV_ReadAt.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Bytes read at a time: a read and its conversion stay in the core's cache.
constexpr int kReadBytes = 64 * 1024;

// How the decoder gives a file's samples: in which format, and from how many bytes each. Only
// decoders that hand on the bytes unchanged take part, and the 24-bit one, which puts each sample
// in the top three bytes of a 32-bit one.
struct SampleLayout {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int fileBytes = 0;
};

SampleLayout sampleLayoutOf(AVCodecID id)
{
    if constexpr (std::endian::native != std::endian::little)
        return {};
    switch (id) {
    case AV_CODEC_ID_PCM_U8: return {AV_SAMPLE_FMT_U8, 1};
    case AV_CODEC_ID_PCM_S16LE: return {AV_SAMPLE_FMT_S16, 2};
    case AV_CODEC_ID_PCM_S24LE: return {AV_SAMPLE_FMT_S32, 3};
    case AV_CODEC_ID_PCM_S32LE: return {AV_SAMPLE_FMT_S32, 4};
    case AV_CODEC_ID_PCM_F32LE: return {AV_SAMPLE_FMT_FLT, 4};
    case AV_CODEC_ID_PCM_F64LE: return {AV_SAMPLE_FMT_DBL, 8};
    default: return {};
    }
}

// Widens `samples` 24-bit samples lying at `data + samples` to 32 bits from `data` on, in place:
// each sample is read before its wider self overwrites it, and never reaches the ones after it.
void widen24To32(uint8_t* data, size_t samples)
{
    const uint8_t* in = data + samples;
    for (size_t i = 0; i < samples; ++i, in += 3) {
        const uint32_t value = uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24;
        std::memcpy(data + 4 * i, &value, 4);
    }
}

struct PacketPlace {
    int64_t position = -1; // byte offset in the file
    int64_t frame = -1;    // its first frame, from its time stamp
    int frames = 0;
};

// Seeks the demuxer to `frame` and reads the packet it gives there.
PacketPlace packetAt(AVFormatContext* format, const AVStream* stream, int64_t frame, int blockBytes)
{
    PacketPlace place;
    if (av_seek_frame(format, stream->index, frame, AVSEEK_FLAG_BACKWARD) < 0)
        return place;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return place;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream->index) {
            if (packet->pts != AV_NOPTS_VALUE && packet->size % blockBytes == 0) {
                place.position = packet->pos;
                place.frame = packet->pts;
                place.frames = packet->size / blockBytes;
            }
            break;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return place;
}

} // namespace

bool QV_PcmFileSpan::mayApply(const AVFormatContext* format, const AVStream* stream, const AVCodecContext* codec,
                              int fd)
{
    const AVCodecParameters* par = stream->codecpar;
    const SampleLayout layout = sampleLayoutOf(par->codec_id);
    const int channels = codec->ch_layout.nb_channels;
    return fd >= 0 && std::strcmp(format->iformat->name, "wav") == 0 && layout.format != AV_SAMPLE_FMT_NONE &&
           codec->sample_fmt == layout.format && channels > 0 && codec->sample_rate > 0 &&
           par->block_align == channels * layout.fileBytes &&
           av_cmp_q(stream->time_base, AVRational{1, codec->sample_rate}) == 0 && stream->duration != AV_NOPTS_VALUE;
}

std::unique_ptr<QV_PcmFileSpan> QV_PcmFileSpan::find(AVFormatContext* format, AVStream* stream,
                                                      const AVCodecContext* codec, int fd)
{
    if (!mayApply(format, stream, codec, fd))
        return nullptr;
    // Time stamps count frames here. The first packet starts the data; one near the stated end
    // must lie exactly where a block per frame from there puts it.
    const int blockBytes = stream->codecpar->block_align;

    const PacketPlace first = packetAt(format, stream, 0, blockBytes);
    if (first.frame != 0 || first.position < 0 || first.frames <= 0)
        return nullptr;
    const int64_t nearEnd = stream->duration - 2 * int64_t(first.frames);
    if (nearEnd <= first.frames)
        return nullptr;
    const PacketPlace last = packetAt(format, stream, nearEnd, blockBytes);
    if (last.frame != nearEnd || last.frames <= 0 || last.position != first.position + nearEnd * blockBytes)
        return nullptr;

    std::unique_ptr<QV_PcmFileSpan> span(new QV_PcmFileSpan);
    if (av_channel_layout_copy(&span->_layout, &codec->ch_layout) < 0)
        return nullptr;
    span->_fd = fd;
    span->_dataStart = first.position;
    span->_blockBytes = blockBytes;
    span->_frames = last.frame + last.frames;
    span->_sampleFormat = codec->sample_fmt;
    span->_sampleBytes = av_get_bytes_per_sample(codec->sample_fmt);
    span->_samplesPerFrame = codec->ch_layout.nb_channels;
    span->_sampleRate = codec->sample_rate;
    return span;
}

QV_PcmFileSpan::~QV_PcmFileSpan()
{
    av_buffer_unref(&_buffer);
    av_channel_layout_uninit(&_layout);
}

QV_Status QV_PcmFileSpan::read(AVFrame* frame)
{
    frame->nb_samples = 0;
    const int64_t most = kReadBytes / _blockBytes;
    const int64_t count = std::min<int64_t>(most, _frames - _next);
    if (count <= 0)
        return QVStatus::noErr;
    const size_t samples = size_t(count) * size_t(_samplesPerFrame);
    const size_t fileBytes = size_t(count) * size_t(_blockBytes);
    const size_t frameBytes = samples * size_t(_sampleBytes);
    if (!_buffer || !av_buffer_is_writable(_buffer)) {
        av_buffer_unref(&_buffer);
        _buffer = av_buffer_alloc(size_t(most) * size_t(_samplesPerFrame) * size_t(_sampleBytes) +
                                  AV_INPUT_BUFFER_PADDING_SIZE);
        if (!_buffer)
            return QVStatus::outOfMemory;
    }
    // The file's bytes go where they end with the frame's (24-bit samples are widened in place).
    uint8_t* into = _buffer->data + (frameBytes - fileBytes);
    const off_t from = off_t(_dataStart + _next * _blockBytes);
    if (qvReadAt(_fd, into, int64_t(fileBytes), int64_t(from)) != int64_t(fileBytes))
        return QVStatus::ioError;
    if (fileBytes != frameBytes)
        widen24To32(_buffer->data, samples);
    frame->buf[0] = av_buffer_ref(_buffer);
    if (!frame->buf[0] || av_channel_layout_copy(&frame->ch_layout, &_layout) < 0)
        return QVStatus::outOfMemory;
    frame->data[0] = _buffer->data;
    frame->extended_data = frame->data;
    frame->linesize[0] = int(frameBytes);
    frame->format = _sampleFormat;
    frame->sample_rate = _sampleRate;
    frame->nb_samples = int(count);
    frame->pts = _next;
    _next += count;
    return QVStatus::noErr;
}
