#include "platform/audio/QV_AudioDecoder.h"

#include "platform/audio/QV_CodecLog.h"
#include "platform/audio/QV_OneDecodePerPacket.h"
#include "platform/audio/QV_StatusTable.h"

#include <cerrno>
#include <algorithm>
#include <utility>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The decoder reads the whole file: large reads, few calls.
constexpr QV_ContainerInput::Options kWholeFileReads{nullptr, 64 * 1024};
// Errors a decoder may give one after another, with no packet in between, before the data counts
// as ended: a guard against a decoder that keeps failing without taking anything new.
constexpr int kMostRefusalsInARow = 64;

} // namespace

QV_AudioDecoder::QV_AudioDecoder() = default;

QV_AudioDecoder::~QV_AudioDecoder()
{
    close();
}

QV_Status QV_AudioDecoder::open(const QString& path)
{
    return open(QV_NativePath::fromText(path));
}

QV_Status QV_AudioDecoder::open(const QV_NativePath& nativePath)
{
    close();
    qvQuietenCodecLog(); // the loader counts what was skipped and says it once
    const QString path = nativePath.displayText();
    QV_Status status = _input.openFile(nativePath.bytes(), kWholeFileReads);
    if (status == QVStatus::noErr)
        status = readStreamInfo();
    if (status == QVStatus::noErr)
        status = openCodec();
    if (status != QVStatus::noErr)
        close();
    else
        _path = path;
    return status;
}

QV_Status QV_AudioDecoder::openSameFile(const QV_AudioDecoder& original)
{
    close();
    if (!original._format)
        return QVStatus::notOpen;
    QV_ContainerInput::Options options = kWholeFileReads;
    options.knownFormat = original._format->iformat;
    QV_Status status = _input.openSameFile(original._input, options);
    if (status == QVStatus::noErr)
        status = readStreamInfo();
    if (status == QVStatus::noErr)
        status = sameStreamAs(original);
    if (status == QVStatus::noErr)
        status = openCodec();
    if (status != QVStatus::noErr)
        close();
    else
        _path = original._path;
    return status;
}

// A second opener of the same file skips what the first has learned already, the container's
// format and what its data holds (a parallel load opens the file once per segment); its stream
// must come out as the original's.
QV_Status QV_AudioDecoder::sameStreamAs(const QV_AudioDecoder& original) const
{
    const AVCodecParameters* mine = _stream->codecpar;
    const AVCodecParameters* theirs = original._stream->codecpar;
    if (_stream->index != original._stream->index || mine->codec_id != theirs->codec_id ||
        mine->format != theirs->format || mine->sample_rate != theirs->sample_rate ||
        av_channel_layout_compare(&mine->ch_layout, &theirs->ch_layout) != 0)
        return QVStatus::unsupportedDataFormat;
    return QVStatus::noErr;
}

QV_Status QV_AudioDecoder::openData(const QByteArray& data)
{
    close();
    qvQuietenCodecLog(); // the loader counts what was skipped and says it once
    if (data.isEmpty())
        return QVStatus::endOfFile;
    QV_Status status = _input.openData(data, kWholeFileReads);
    if (status == QVStatus::noErr)
        status = readStreamInfo();
    if (status == QVStatus::noErr)
        status = openCodec();
    if (status != QVStatus::noErr)
        close();
    return status;
}

// What the data holds, beyond the container's header, and the best audio stream in it.
QV_Status QV_AudioDecoder::readStreamInfo()
{
    _format = _input.format();
    const int err = avformat_find_stream_info(_format, nullptr);
    if (err < 0) // nothing in it that a decoder recognises
        return err == AVERROR_INVALIDDATA ? QVStatus::unsupportedFileType : qvStatusFromAVError(err);
    const int index = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return QVStatus::unsupportedFileType;
    _stream = _format->streams[index];
    for (unsigned i = 0; i < _format->nb_streams; ++i)
        if (int(i) != index)
            _format->streams[i]->discard = AVDISCARD_ALL;
    return QVStatus::noErr;
}

QV_Status QV_AudioDecoder::openCodec()
{
    const AVCodec* codec = avcodec_find_decoder(_stream->codecpar->codec_id);
    if (!codec)
        return QVStatus::unsupportedDataFormat;
    _codec = avcodec_alloc_context3(codec);
    _packet = av_packet_alloc();
    if (!_codec || !_packet)
        return QVStatus::outOfMemory;
    int err = avcodec_parameters_to_context(_codec, _stream->codecpar);
    if (err < 0)
        return qvStatusFromAVError(err);
    _codec->pkt_timebase = _stream->time_base;
    // The fast loader runs whole decoders side by side, so each decodes on one thread; those built
    // for frame threads still decode each packet once, as they do on frame threads.
    _codec->thread_count = 1;
    _oneDecodePerPacket = qvDecodesPacketRemainders(codec->id);
    err = avcodec_open2(_codec, codec, nullptr);
    if (err < 0)
        return qvStatusFromAVError(err);
    if (_codec->sample_rate <= 0 || _codec->ch_layout.nb_channels <= 0)
        return QVStatus::unsupportedDataFormat;
    return QVStatus::noErr;
}

void QV_AudioDecoder::close()
{
    av_packet_free(&_packet);
    avcodec_free_context(&_codec);
    _format = nullptr;
    _input.close();
    _path.clear();
    _twin.reset();
    _span.reset();
    _inSpan = false;
    _resumeAt = -1;
    _stream = nullptr;
    _drained = false;
    _oneDecodePerPacket = false;
    _skippedPackets = 0;
    _endedOnReadError = false;
}

QV_AudioStreamBasicDescription QV_AudioDecoder::fileDataFormat() const
{
    QV_AudioStreamBasicDescription format;
    if (!_codec)
        return format;
    const AVSampleFormat sampleFormat = _codec->sample_fmt;
    const int bytes = av_get_bytes_per_sample(sampleFormat);
    const bool planar = av_sample_fmt_is_planar(sampleFormat);
    format.mSampleRate = _codec->sample_rate;
    format.mChannelsPerFrame = uint32_t(_codec->ch_layout.nb_channels);
    format.mBitsPerChannel = _codec->bits_per_raw_sample > 0 ? uint32_t(_codec->bits_per_raw_sample) : uint32_t(bytes * 8);
    format.mIsFloat = sampleFormat == AV_SAMPLE_FMT_FLT || sampleFormat == AV_SAMPLE_FMT_FLTP ||
                      sampleFormat == AV_SAMPLE_FMT_DBL || sampleFormat == AV_SAMPLE_FMT_DBLP;
    format.mIsNonInterleaved = planar;
    format.mBytesPerFrame = uint32_t(planar ? bytes : bytes * _codec->ch_layout.nb_channels);
    return format;
}

int QV_AudioDecoder::sampleRate() const
{
    return _codec ? _codec->sample_rate : 0;
}

int QV_AudioDecoder::channelCount() const
{
    return _codec ? _codec->ch_layout.nb_channels : 0;
}

AVCodecID QV_AudioDecoder::codecID() const
{
    return _codec ? _codec->codec_id : AV_CODEC_ID_NONE;
}

double QV_AudioDecoder::durationSeconds() const
{
    if (!_format)
        return -1;
    if (_format->duration != AV_NOPTS_VALUE && _format->duration > 0)
        return double(_format->duration) / AV_TIME_BASE;
    if (_stream && _stream->duration != AV_NOPTS_VALUE && _stream->duration > 0)
        return double(_stream->duration) * av_q2d(_stream->time_base);
    return -1;
}

bool QV_AudioDecoder::durationIsDeclared() const
{
    return _format && durationSeconds() > 0 && _format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

QString QV_AudioDecoder::tag(const char* key) const
{
    if (!_format)
        return {};
    const AVDictionaryEntry* entry = av_dict_get(_format->metadata, key, nullptr, 0);
    if (!entry && _stream)
        entry = av_dict_get(_stream->metadata, key, nullptr, 0);
    return entry && entry->value ? QString::fromUtf8(entry->value) : QString();
}

QByteArray QV_AudioDecoder::artwork() const
{
    if (!_format)
        return {};
    // The front cover when the file says which picture that is, else the first picture.
    const AVStream* chosen = nullptr;
    for (unsigned i = 0; i < _format->nb_streams; ++i) {
        const AVStream* st = _format->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || !st->attached_pic.data || st->attached_pic.size <= 0)
            continue;
        const AVDictionaryEntry* kind = av_dict_get(st->metadata, "comment", nullptr, 0);
        if (kind && QByteArray(kind->value) == "Cover (front)") {
            chosen = st;
            break;
        }
        if (!chosen)
            chosen = st;
    }
    if (!chosen)
        return {};
    return QByteArray(reinterpret_cast<const char*>(chosen->attached_pic.data), chosen->attached_pic.size);
}

bool QV_AudioDecoder::canSeek() const
{
    return _format && _input.isSeekable() && !(_format->iformat->flags & AVFMT_NOTIMESTAMPS);
}

QV_Status QV_AudioDecoder::nextFrame(AVFrame* frame, bool* finished)
{
    *finished = false;
    if (!_codec)
        return QVStatus::notOpen;
    if (_inSpan) {
        const QV_Status status = nextFrameFromSpan(frame);
        if (status != QVStatus::noErr || frame->nb_samples > 0)
            return status;
    }
    int refusedInARow = 0;
    for (;;) {
        int err = avcodec_receive_frame(_codec, frame);
        if (err == 0) {
            if (_twin)
                _twin->compare(frame);
            if (_resumeAt >= 0 && std::exchange(_resumeAt, -1) != frame->pts)
                return QVStatus::invalidFile; // the demuxer does not go on where the span ended
            if (_oneDecodePerPacket && !_drained)
                qvDropPacketRemainder(_codec);
            return QVStatus::noErr;
        }
        if (err == AVERROR_EOF) {
            *finished = true;
            return QVStatus::noErr;
        }
        if (err != AVERROR(EAGAIN)) { // the packet's data did not decode: go on with the next
            ++_skippedPackets;
            if (++refusedInARow > kMostRefusalsInARow) // a decoder that never recovers: end there
                drain();
            continue;
        }
        if (_drained) { // nothing more will come
            *finished = true;
            return QVStatus::noErr;
        }
        err = av_read_frame(_format, _packet);
        if (err < 0) {
            // The end of the data, or data that cannot be read further: what came so far is the song.
            _endedOnReadError = err != AVERROR_EOF;
            drain();
            continue;
        }
        if (_packet->stream_index != _stream->index) {
            av_packet_unref(_packet);
            continue;
        }
        if (_oneDecodePerPacket)
            qvKeepWhatOneDecodeReads(_packet);
        err = avcodec_send_packet(_codec, _packet);
        if (_twin)
            _twin->send(_packet);
        av_packet_unref(_packet);
        if (err < 0 && err != AVERROR(EAGAIN))
            ++_skippedPackets; // refused: skipped, as the ffmpeg tool skips it
    }
}

void QV_AudioDecoder::drain()
{
    _drained = true;
    avcodec_send_packet(_codec, nullptr);
    if (_twin)
        _twin->send(nullptr);
}

QV_Status QV_AudioDecoder::seekBackwardTo(int64_t sourceFrame, int64_t originPts)
{
    if (!_codec)
        return QVStatus::notOpen;
    // The span counts frames from the data's start, where the stream's stamps start too.
    _inSpan = _span && originPts == 0 && sourceFrame < _span->frames();
    _resumeAt = -1;
    if (_inSpan) {
        _span->moveTo(std::max<int64_t>(sourceFrame, 0));
        return QVStatus::noErr;
    }
    const int err = av_seek_frame(_format, _stream->index, streamTimestamp(sourceFrame, originPts), AVSEEK_FLAG_BACKWARD);
    if (err < 0)
        return qvStatusFromAVError(err);
    avcodec_flush_buffers(_codec);
    _drained = false;
    return QVStatus::noErr;
}

int64_t QV_AudioDecoder::sourcePosition(const AVFrame* frame, int64_t originPts) const
{
    if (!_codec || frame->pts == AV_NOPTS_VALUE)
        return INT64_MIN;
    return av_rescale_q(frame->pts - originPts, _stream->time_base, AVRational{1, _codec->sample_rate});
}

int64_t QV_AudioDecoder::streamTimestamp(int64_t sourceFrame, int64_t originPts) const
{
    return originPts + av_rescale_q(std::max<int64_t>(sourceFrame, 0), AVRational{1, _codec->sample_rate},
                                    _stream->time_base);
}

const char* QV_AudioDecoder::containerName() const
{
    return _format && _format->iformat ? _format->iformat->name : "";
}

QV_Status QV_AudioDecoder::nextPacketPlace(int64_t* position, int64_t* timestamp, bool* startsDecoding, bool* finished)
{
    *finished = false;
    if (!_format)
        return QVStatus::notOpen;
    for (;;) {
        if (av_read_frame(_format, _packet) < 0) {
            *finished = true;
            return QVStatus::noErr;
        }
        const bool ours = _packet->stream_index == _stream->index;
        *position = _packet->pos;
        *timestamp = _packet->dts;
        *startsDecoding = (_packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(_packet);
        if (ours)
            return QVStatus::noErr;
    }
}

void QV_AudioDecoder::addSeekPoint(int64_t position, int64_t timestamp)
{
    if (_stream)
        av_add_index_entry(_stream, position, timestamp, 0, 0, AVINDEX_KEYFRAME);
}

bool QV_AudioDecoder::canReadPcmFromFile() const
{
    return _codec && !_twin && QV_PcmFileSpan::mayApply(_format, _stream, _codec, _input.descriptor());
}

bool QV_AudioDecoder::readPcmFromFile()
{
    if (!canReadPcmFromFile())
        return false;
    _span = QV_PcmFileSpan::find(_format, _stream, _codec, _input.descriptor());
    // Looking moved the demuxer: back to the start of the data, where a WAV file's stamps start at 0.
    const bool back = seekBackwardTo(0, 0) == QVStatus::noErr;
    return _span && back;
}

QV_Status QV_AudioDecoder::nextFrameFromSpan(AVFrame* frame)
{
    const QV_Status status = _span->read(frame);
    if (status != QVStatus::noErr || frame->nb_samples > 0)
        return status;
    return leaveSpan();
}

// The span is read: the demuxer goes on from its end (a PCM seek lands on the very frame).
QV_Status QV_AudioDecoder::leaveSpan()
{
    const int64_t end = _span->position();
    const QV_Status status = seekBackwardTo(end, 0);
    _resumeAt = end;
    return status;
}

bool QV_AudioDecoder::startNoiseTwin()
{
    if (!_codec)
        return false;
    auto twin = std::make_unique<QV_AacNoiseTwin>();
    if (!twin->start(_stream->codecpar, _stream->time_base))
        return false;
    _twin = std::move(twin);
    return true;
}
