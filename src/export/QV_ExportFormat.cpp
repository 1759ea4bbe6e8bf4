/*
 * Maps each export format to its file ending, its save dialog entry and FFmpeg's muxer and encoder
 * names. forFileName() and dialogFilter() both build on suffix(), so a changed ending reaches them
 * by itself. A value outside the enum is treated as WAV throughout.
 */
#include "export/QV_ExportFormat.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace QV_ExportFormats {

QString suffix(QV_ExportFormat format)
{
    switch (format) {
    case QV_ExportFormat::Wav: return QStringLiteral("wav");
    case QV_ExportFormat::Flac: return QStringLiteral("flac");
    case QV_ExportFormat::Mp3: return QStringLiteral("mp3");
    case QV_ExportFormat::OggVorbis: return QStringLiteral("ogg");
    }
    return QStringLiteral("wav");
}

std::optional<QV_ExportFormat> forFileName(const QString& fileName)
{
    // Only the part after the last dot counts: "Song.v2.FLAC" gives "flac", and a name without a
    // dot matches nothing. The loop runs over kAll, so a new format must be listed there to be
    // recognised.
    const QString ending = QFileInfo(fileName).suffix().toLower();
    for (QV_ExportFormat format : kAll)
        if (ending == suffix(format))
            return format;
    if (ending == QLatin1String("oga"))
        return QV_ExportFormat::OggVorbis;
    return std::nullopt;
}

QString dialogFilter(QV_ExportFormat format)
{
    const char* name = "WAV";
    switch (format) {
    // The macro only marks the text for the translation tools; the lookup happens in translate()
    // below.
    case QV_ExportFormat::Wav: name = QT_TRANSLATE_NOOP("QV_ExportFormat", "WAV"); break;
    case QV_ExportFormat::Flac: name = QT_TRANSLATE_NOOP("QV_ExportFormat", "FLAC"); break;
    case QV_ExportFormat::Mp3: name = QT_TRANSLATE_NOOP("QV_ExportFormat", "MP3"); break;
    case QV_ExportFormat::OggVorbis: name = QT_TRANSLATE_NOOP("QV_ExportFormat", "Ogg Vorbis"); break;
    }
    return QStringLiteral("%1 (*.%2)").arg(QCoreApplication::translate("QV_ExportFormat", name), suffix(format));
}

const char* muxerName(QV_ExportFormat format)
{
    switch (format) {
    case QV_ExportFormat::Wav: return "wav";
    case QV_ExportFormat::Flac: return "flac";
    case QV_ExportFormat::Mp3: return "mp3";
    case QV_ExportFormat::OggVorbis: return "ogg";
    }
    return "wav";
}

const char* encoderName(QV_ExportFormat format)
{
    // Each encoder must accept the sample format that sampleFormatFor() in the writer picks for
    // it.
    switch (format) {
    case QV_ExportFormat::Wav: return "pcm_s16le";
    case QV_ExportFormat::Flac: return "flac";
    case QV_ExportFormat::Mp3: return "libmp3lame";
    case QV_ExportFormat::OggVorbis: return "libvorbis";
    }
    return "pcm_s16le";
}

} // namespace QV_ExportFormats
