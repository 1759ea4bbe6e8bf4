#include "platform/audio/QV_AudioFileProbe.h"

#include "platform/audio/QV_CodecLog.h"
#include "platform/audio/QV_VorbisComments.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <cstring>

#include <utility>

namespace {

bool isRegularFile(const QByteArray& nativePath)
{
    struct stat info {};
    return ::stat(nativePath.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first audio stream FFmpeg has a decoder for, or -1.
int decodableAudioStream(AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* codec = context->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(codec->codec_id))
            return int(i);
    }
    return -1;
}

// Whether the container's header states the length, of the file or of the audio stream.
bool headerHasDuration(const AVFormatContext* context, int stream)
{
    const AVStream* audio = context->streams[stream];
    return (context->duration != AV_NOPTS_VALUE && context->duration > 0) ||
           (audio->duration != AV_NOPTS_VALUE && audio->duration > 0);
}

} // namespace

std::optional<QV_AudioFileProbe> QV_AudioFileProbe::open(const QString& path)
{
    return open(QV_NativePath::fromText(path));
}

std::optional<QV_AudioFileProbe> QV_AudioFileProbe::open(const QV_NativePath& path)
{
    const QByteArray& native = path.bytes();
    if (!isRegularFile(native))
        return std::nullopt;
    qvQuietenCodecLog(); // the length estimate of every bare MP3 would print a line
    AVFormatContext* context = nullptr;
    // A file in the folder may be a playlist or a concat list that names other inputs: they may
    // only be local files, never a network address the file chose.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&context, native.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    int stream = decodableAudioStream(context);
    bool lookedAtData = false;
    // Containers that declare their streams only in the packets need a look at the data.
    if (stream < 0 && (context->ctx_flags & AVFMTCTX_NOHEADER)) {
        lookedAtData = true;
        if (avformat_find_stream_info(context, nullptr) >= 0)
            stream = decodableAudioStream(context);
    }
    if (stream < 0) {
        avformat_close_input(&context);
        return std::nullopt;
    }
    // An MP3 without a Xing or Info frame and a raw ADTS stream state no length: the first
    // frames give the bit rate, from which the length follows by the file's size. Only these
    // files pay for reading a few frames.
    if (!lookedAtData && !headerHasDuration(context, stream))
        avformat_find_stream_info(context, nullptr);
    return QV_AudioFileProbe(context, stream, path);
}

QV_AudioFileProbe::QV_AudioFileProbe(AVFormatContext* context, int audioStream, const QV_NativePath& path)
    : _context(context), _audioStream(audioStream), _path(path)
{
}

QV_AudioFileProbe::QV_AudioFileProbe(QV_AudioFileProbe&& other) noexcept
    : _context(std::exchange(other._context, nullptr)), _audioStream(other._audioStream),
      _path(std::move(other._path)), _comments(std::move(other._comments))
{
}

QV_AudioFileProbe& QV_AudioFileProbe::operator=(QV_AudioFileProbe&& other) noexcept
{
    if (this != &other) {
        close();
        _context = std::exchange(other._context, nullptr);
        _audioStream = other._audioStream;
        _path = std::move(other._path);
        _comments = std::move(other._comments);
    }
    return *this;
}

QV_AudioFileProbe::~QV_AudioFileProbe()
{
    close();
}

void QV_AudioFileProbe::close()
{
    if (_context)
        avformat_close_input(&_context);
}

QString QV_AudioFileProbe::tag(const char* key) const
{
    if (!_context)
        return QString();
    // Most containers keep tags for the whole file; Ogg keeps them in the stream.
    const AVDictionaryEntry* entry = av_dict_get(_context->metadata, key, nullptr, 0);
    if ((!entry || !*entry->value) && _audioStream >= 0)
        entry = av_dict_get(_context->streams[_audioStream]->metadata, key, nullptr, 0);
    if (!entry || !*entry->value)
        return QString();
    return QString::fromUtf8(entry->value);
}

QStringList QV_AudioFileProbe::tagValues(const char* key) const
{
    const QString joined = tag(key);
    if (joined.isNull())
        return {};
    // FFmpeg joins the values of a Vorbis comment field given several times with ";"; the file's
    // own comment block tells them from a ";" inside one value. Other tags hold one value.
    const char* format = _context->iformat ? _context->iformat->name : "";
    const bool vorbisComments = !std::strcmp(format, "flac") || !std::strcmp(format, "ogg");
    if (!vorbisComments || !joined.contains(QLatin1Char(';')))
        return {joined};
    if (!_comments)
        _comments = QV_VorbisComments::readFile(_path);
    QStringList values;
    for (const QString& value : _comments->value(QString::fromLatin1(key).toUpper()))
        if (!value.isEmpty())
            values << value;
    return values.isEmpty() ? QStringList{joined} : values;
}

QString QV_AudioFileProbe::artist() const
{
    const QStringList artists = tagValues("artist");
    return artists.isEmpty() ? QString() : artists.join(QStringLiteral(", "));
}

std::optional<double> QV_AudioFileProbe::approximateDurationSeconds() const
{
    if (!_context)
        return std::nullopt;
    if (_context->duration != AV_NOPTS_VALUE && _context->duration > 0)
        return double(_context->duration) / AV_TIME_BASE;
    const AVStream* stream = _context->streams[_audioStream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    // No length in the header: estimate it from the size and the bit rate, as players do.
    const qint64 bitRate = _context->bit_rate > 0 ? _context->bit_rate : stream->codecpar->bit_rate;
    const qint64 size = _context->pb ? avio_size(_context->pb) : -1;
    if (bitRate > 0 && size > 0)
        return double(size) * 8.0 / double(bitRate);
    return std::nullopt;
}
