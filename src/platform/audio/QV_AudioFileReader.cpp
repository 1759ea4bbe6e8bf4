/*
 * Decodes an audio file to planar 32-bit float at the rate and channel count the caller chooses.
 * The calls go in order: open a file, set the client format, then read until a read succeeds with
 * zero frames. Each read pulls decoded frames through the converter, straight into the caller's
 * buffers when they fit, otherwise through a queue that keeps the surplus for later reads. The
 * count of converted frames is also kept, so that after the end it can be compared with the length
 * the container states.
 */
#include "platform/audio/QV_AudioFileReader.h"

#include "platform/audio/QV_StatusTable.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Sizes the fixed arrays of channel pointers below; setClientDataFormat refuses more channels,
// which keeps the loops that fill them in bounds.
constexpr uint32_t kMaxClientChannels = 8;

// How far the data may fall short of the container's stated length before the file counts as cut
// off: encoders' padding and rounding account for far less than this.
constexpr double kShortfallFraction = 0.02;
constexpr double kShortfallSeconds = 1.0;

} // namespace

QV_AudioFileReader::QV_AudioFileReader() = default;

QV_AudioFileReader::~QV_AudioFileReader()
{
    close();
}

QV_Status QV_AudioFileReader::openURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return QVStatus::fileNotFound;
    return open(QV_NativePath::fromFileURL(url));
}

QV_Status QV_AudioFileReader::open(const QString& path)
{
    return open(QV_NativePath::fromText(path));
}

// Whatever was open is closed first, even if the new open then fails. The display path is stored
// on success, so a failed open leaves it empty.
QV_Status QV_AudioFileReader::open(const QV_NativePath& path)
{
    close();
    const QV_Status status = _decoder.open(path);
    if (status == QVStatus::noErr)
        _path = path.displayText();
    return status;
}

QV_Status QV_AudioFileReader::openData(const QByteArray& data)
{
    close();
    return _decoder.openData(data);
}

// Returns the reader to its unopened state, so it can be opened again. The client format goes too:
// after the next open, read refuses until setClientDataFormat has been called.
void QV_AudioFileReader::close()
{
    _decoder.close();
    if (_fifo)
        av_audio_fifo_free(_fifo);
    _fifo = nullptr;
    av_frame_free(&_frame);
    _scratch.reset();
    _scratchFrames = 0;
    _converted = 0;
    _finished = false;
    _client = {};
    _path.clear();
}

QV_Status QV_AudioFileReader::fileDataFormat(QV_AudioStreamBasicDescription* format) const
{
    if (!isOpen())
        return QVStatus::notOpen;
    *format = _decoder.fileDataFormat();
    return QVStatus::noErr;
}

QV_Status QV_AudioFileReader::setClientDataFormat(const QV_AudioStreamBasicDescription& format)
{
    if (!isOpen())
        return QVStatus::notOpen;
    // Non-interleaved data has one float per channel buffer, hence 4 bytes per frame whatever the
    // channel count. The rate must be a whole number because the converter takes it as an int, and
    // the negated comparison also turns away NaN.
    if (!format.mIsFloat || !format.mIsNonInterleaved || format.mBitsPerChannel != 32 || format.mBytesPerFrame != 4 ||
        format.mChannelsPerFrame == 0 || format.mChannelsPerFrame > kMaxClientChannels || !(format.mSampleRate > 0) ||
        format.mSampleRate != std::floor(format.mSampleRate) || format.mSampleRate > 1e6)
        return QVStatus::unsupportedDataFormat;
    const AVCodecContext* codec = _decoder.codecContext();
    QV_Status status = _converter.configure(codec->ch_layout, codec->sample_fmt, codec->sample_rate,
                                            int(format.mChannelsPerFrame), int(format.mSampleRate));
    if (status != QVStatus::noErr)
        return status;
    if (_fifo)
        av_audio_fifo_free(_fifo);
    // 16384 frames is a starting size, not a limit: the FFmpeg queue grows when a write needs more
    // room. Replacing the queue drops samples still waiting in it, so the format belongs before
    // the first read.
    _fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, int(format.mChannelsPerFrame), 16384);
    if (!_frame)
        _frame = av_frame_alloc();
    if (!_fifo || !_frame)
        return QVStatus::outOfMemory;
    _client = format;
    return QVStatus::noErr;
}

QV_Status QV_AudioFileReader::read(uint32_t* ioFrames, float* const* buffers)
{
    // Capped because the room left is handed on as an int.
    const uint32_t wanted = std::min<uint32_t>(*ioFrames, INT32_MAX);
    *ioFrames = 0;
    if (!isOpen())
        return QVStatus::notOpen;
    if (!_fifo)
        return QVStatus::unsupportedDataFormat; // no client format yet
    if (wanted == 0)
        return QVStatus::noErr; // asking for nothing is not the end of the file
    const uint32_t channels = _client.mChannelsPerFrame;
    uint32_t delivered = 0;
    while (delivered < wanted) {
        float* at[kMaxClientChannels];
        for (uint32_t c = 0; c < channels; ++c)
            at[c] = buffers[c] + delivered;
        // The queue is emptied before anything new is decoded, which keeps the samples in order.
        // It also comes before the check for the end, because the converter's tail is queued at
        // the moment _finished is set.
        const int queued = av_audio_fifo_size(_fifo);
        if (queued > 0) {
            const int got = av_audio_fifo_read(_fifo, reinterpret_cast<void**>(at),
                                               std::min<int>(queued, int(wanted - delivered)));
            if (got < 0)
                return qvStatusFromAVError(got);
            delivered += uint32_t(got);
            continue;
        }
        if (_finished)
            break;
        // Zero direct frames is not the end: the output may have gone to the queue, or the
        // converter may have held it back. The loop simply goes round again.
        int direct = 0;
        if (QV_Status status = refill(at, int(wanted - delivered), &direct); status != QVStatus::noErr)
            return status; // a failed read delivers nothing
        delivered += uint32_t(direct);
    }
    *ioFrames = delivered;
    return QVStatus::noErr;
}

QV_Status QV_AudioFileReader::refill(float* const* target, int room, int* direct)
{
    *direct = 0;
    bool ended = false;
    QV_Status status = _decoder.nextFrame(_frame, &ended);
    if (status != QVStatus::noErr)
        return status;
    if (ended)
        return finishConversion();
    status = convertFrame(_frame, target, room, direct);
    av_frame_unref(_frame);
    return status;
}

// Converts straight into the caller's buffers when all of the frame's output fits there (the
// usual case, and one copy fewer); otherwise into the queue that the next reads drain.
QV_Status QV_AudioFileReader::convertFrame(const AVFrame* frame, float* const* target, int room, int* direct)
{
    if (frame->nb_samples <= 0)
        return QVStatus::noErr;
    if (!_converter.accepts(frame)) {
        if (QV_Status status = reconfigureFor(frame); status != QVStatus::noErr)
            return status;
    }
    // An upper bound on the output, compared before converting since the converter's output cannot
    // be put back. With 476 frames of room and a bound of 1024, the frame goes through the queue:
    // the read takes 476 from it and the rest waits.
    const int most = _converter.maxOutputFrames(frame->nb_samples);
    // Straight in only behind nothing queued (a change of format part way queues the old tail).
    if (most <= room && av_audio_fifo_size(_fifo) == 0) {
        const int produced = _converter.convert(frame, 0, frame->nb_samples, target, room);
        if (produced < 0)
            return qvStatusFromAVError(produced);
        *direct = produced;
        _converted += uint64_t(produced);
        return QVStatus::noErr;
    }
    // The scratch buffer is kept between frames and only replaced by a larger one. It holds the
    // channels one after another, _scratchFrames apart: for stereo and 1500 frames it has 3000
    // floats, and the second channel starts at 1500.
    if (most > _scratchFrames) {
        _scratch.reset(new (std::nothrow) float[size_t(most) * _client.mChannelsPerFrame]);
        _scratchFrames = _scratch ? most : 0;
        if (!_scratch)
            return QVStatus::outOfMemory;
    }
    float* out[kMaxClientChannels];
    for (uint32_t c = 0; c < _client.mChannelsPerFrame; ++c)
        out[c] = _scratch.get() + size_t(c) * size_t(_scratchFrames);
    const int produced = _converter.convert(frame, 0, frame->nb_samples, out, _scratchFrames);
    if (produced < 0)
        return qvStatusFromAVError(produced);
    if (produced > 0 && av_audio_fifo_write(_fifo, reinterpret_cast<void**>(out), produced) < produced)
        return QVStatus::outOfMemory;
    _converted += uint64_t(produced);
    return QVStatus::noErr;
}

// The stream changed its rate or channels part way: what the old conversion holds goes out first.
QV_Status QV_AudioFileReader::reconfigureFor(const AVFrame* frame)
{
    if (QV_Status status = finishConversion(); status != QVStatus::noErr)
        return status;
    // finishConversion marks the end, but here the file goes on in another format. Left set, the
    // flag would make read stop once the old tail was drained.
    _finished = false;
    return _converter.configure(frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate,
                                int(_client.mChannelsPerFrame), int(_client.mSampleRate));
}

// Flushes what the converter still holds into the queue and marks the data as finished. It serves
// both the end of the file and a change of format part way.
QV_Status QV_AudioFileReader::finishConversion()
{
    // The floor of zero covers a negative answer, so the buffer has at least 64 frames. It need
    // not hold the whole tail, as the loop flushes until nothing comes out.
    const int room = std::max(_converter.maxOutputFrames(0), 0) + 64;
    std::unique_ptr<float[]> tail(new (std::nothrow) float[size_t(room) * _client.mChannelsPerFrame]);
    if (!tail)
        return QVStatus::outOfMemory;
    float* out[kMaxClientChannels];
    for (uint32_t c = 0; c < _client.mChannelsPerFrame; ++c)
        out[c] = tail.get() + size_t(c) * size_t(room);
    for (;;) {
        const int produced = _converter.flush(out, room);
        if (produced < 0)
            return qvStatusFromAVError(produced);
        if (produced == 0)
            break;
        if (av_audio_fifo_write(_fifo, reinterpret_cast<void**>(out), produced) < produced)
            return QVStatus::outOfMemory;
        _converted += uint64_t(produced);
    }
    _finished = true;
    return QVStatus::noErr;
}

QVariantMap QV_AudioFileReader::infoDictionary() const
{
    QVariantMap info;
    if (!isOpen())
        return info;
    // Tags without a value are left out rather than stored empty, and so is an unknown duration.
    for (const char* key : {kInfoTitle, kInfoArtist, kInfoAlbum}) {
        const QString value = _decoder.tag(key);
        if (!value.isEmpty())
            info.insert(QString::fromLatin1(key), value);
    }
    const double seconds = _decoder.durationSeconds();
    if (seconds > 0)
        info.insert(QString::fromLatin1(kInfoApproximateDuration), QString::number(seconds, 'f', 3));
    return info;
}

QByteArray QV_AudioFileReader::albumArtwork() const
{
    return _decoder.artwork();
}

// Uses the client rate, or the file's own before a client format is set: 2.5 seconds at 44100
// gives 110250. Zero means no usable estimate, which includes lengths above 1e7 seconds.
uint64_t QV_AudioFileReader::estimatedClientFrames() const
{
    const double seconds = _decoder.durationSeconds();
    const double rate = _client.mSampleRate > 0 ? _client.mSampleRate : double(_decoder.sampleRate());
    if (!(seconds > 0) || !(rate > 0) || seconds > 1e7)
        return 0;
    return uint64_t(std::ceil(seconds * rate));
}

bool QV_AudioFileReader::endsShortOfStatedLength(uint64_t clientFrames) const
{
    if (!_decoder.durationIsDeclared() || !(_client.mSampleRate > 0))
        return false;
    const double stated = double(estimatedClientFrames());
    // The larger allowance wins. At 44100, a stated 10 seconds is 441000 frames; 2% is 8820 but
    // one second is 44100, so fewer than 396900 frames counts as short. Above 50 seconds the 2%
    // takes over.
    const double allowed = std::max(stated * kShortfallFraction, kShortfallSeconds * _client.mSampleRate);
    return double(clientFrames) + allowed < stated;
}

QV_DecodeDamage QV_AudioFileReader::damage() const
{
    QV_DecodeDamage damage;
    damage.skippedPackets = _decoder.skippedPackets();
    // The length is judged only once the data has finished, since a file read part way would look
    // cut off. A read error counts without that check.
    damage.endedShort = _decoder.endedOnReadError() || (_finished && endsShortOfStatedLength(_converted));
    return damage;
}
