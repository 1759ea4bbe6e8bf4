#include "platform/audio/QV_AudioFileProbe.h"

#include "platform/audio/QV_CodecLog.h"
#include "platform/audio/QV_ContainerInput.h"
#include "platform/audio/QV_VorbisComments.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The probe reads the container's header and a few frames: small reads.
constexpr QV_ContainerInput::Options kHeaderReads{nullptr, 16 * 1024};
// About as much of the stream as FFmpeg's stream info reads to average the frames' bit rates.
constexpr int kBytesForBitRate = 16 * 1024;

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

// The mean bit rate of the stream's first frames, read from their headers by FFmpeg's parser for
// the codec (what the stream info gives a raw MP3 or ADTS stream), without decoding anything;
// 0 when the codec has no parser that tells it. Reads on from where the header ended.
int64_t firstFramesBitRate(AVFormatContext* context, int stream)
{
    AVCodecParserContext* parser = av_parser_init(context->streams[stream]->codecpar->codec_id);
    AVCodecContext* scratch = parser ? avcodec_alloc_context3(nullptr) : nullptr;
    int64_t bitRate = 0;
    if (scratch) {
        scratch->bit_rate = 0; // the parsers fill in a rate only where none is set (the default is one)
        std::vector<uint8_t> data(kBytesForBitRate);
        const int got = avio_read(context->pb, data.data(), int(data.size()));
        for (int at = 0; at < got;) {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            const int used = av_parser_parse2(parser, scratch, &frame, &frameSize, data.data() + at, got - at,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used <= 0)
                break;
            at += used;
        }
        bitRate = scratch->bit_rate;
    }
    avcodec_free_context(&scratch);
    if (parser)
        av_parser_close(parser);
    return bitRate;
}

} // namespace

std::optional<QV_AudioFileProbe> QV_AudioFileProbe::open(const QString& path)
{
    return open(QV_NativePath::fromText(path));
}

std::optional<QV_AudioFileProbe> QV_AudioFileProbe::open(const QV_NativePath& path)
{
    qvQuietenCodecLog(); // the length estimate of every bare MP3 would print a line
    auto input = std::make_unique<QV_ContainerInput>();
    if (input->openFile(path.bytes(), kHeaderReads) != QVStatus::noErr)
        return std::nullopt;
    AVFormatContext* context = input->format();
    int stream = decodableAudioStream(context);
    bool lookedAtData = false;
    // Containers that declare their streams only in the packets need a look at the data.
    if (stream < 0 && (context->ctx_flags & AVFMTCTX_NOHEADER)) {
        lookedAtData = true;
        if (avformat_find_stream_info(context, nullptr) >= 0)
            stream = decodableAudioStream(context);
    }
    if (stream < 0)
        return std::nullopt;
    QV_AudioFileProbe probe(std::move(input), stream, path);
    // An MP3 without a Xing or Info frame and a raw ADTS stream state no length: the first
    // frames give the bit rate, from which the length follows by the file's size. Only these
    // files pay for reading a few frames, and only those of a codec without a parser that
    // reads bit rates need the stream info (which decodes them).
    if (!lookedAtData && !headerHasDuration(context, stream)) {
        probe._firstFramesBitRate = firstFramesBitRate(context, stream);
        if (probe._firstFramesBitRate <= 0)
            avformat_find_stream_info(context, nullptr);
    }
    return probe;
}

QV_AudioFileProbe::QV_AudioFileProbe(std::unique_ptr<QV_ContainerInput> input, int audioStream, const QV_NativePath& path)
    : _input(std::move(input)), _context(_input->format()), _audioStream(audioStream), _path(path)
{
}

QV_AudioFileProbe::QV_AudioFileProbe(QV_AudioFileProbe&&) noexcept = default;
QV_AudioFileProbe& QV_AudioFileProbe::operator=(QV_AudioFileProbe&&) noexcept = default;
QV_AudioFileProbe::~QV_AudioFileProbe() = default;

void QV_AudioFileProbe::close()
{
    _input.reset();
    _context = nullptr;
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
    const qint64 bitRate = _firstFramesBitRate > 0 ? _firstFramesBitRate
                           : _context->bit_rate > 0 ? _context->bit_rate
                                                    : stream->codecpar->bit_rate;
    const qint64 size = _context->pb ? avio_size(_context->pb) : -1;
    if (bitRate > 0 && size > 0)
        return double(size) * 8.0 / double(bitRate);
    return std::nullopt;
}
