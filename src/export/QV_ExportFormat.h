#pragma once
// The file types an export can write, and how each is made with FFmpeg: WAV and FLAC as 16-bit
// PCM, MP3 through LAME at 256 kbit/s, Ogg Vorbis through libvorbis at quality 6 (about
// 190 kbit/s).
#include <QString>

#include <optional>

enum class QV_ExportFormat { Wav, Flac, Mp3, OggVorbis };

namespace QV_ExportFormats {

// "wav", "flac", "mp3", "ogg": the file name's ending, without the dot.
QString suffix(QV_ExportFormat format);
// The format a file name's ending asks for (any case), if it is one of ours.
std::optional<QV_ExportFormat> forFileName(const QString& fileName);
// What the save dialog lists for the format, "FLAC (*.flac)".
QString dialogFilter(QV_ExportFormat format);
// FFmpeg's names: the muxer and the encoder.
const char* muxerName(QV_ExportFormat format);
const char* encoderName(QV_ExportFormat format);

inline constexpr QV_ExportFormat kAll[] = {QV_ExportFormat::Wav, QV_ExportFormat::Flac, QV_ExportFormat::Mp3,
                                           QV_ExportFormat::OggVorbis};

} // namespace QV_ExportFormats
