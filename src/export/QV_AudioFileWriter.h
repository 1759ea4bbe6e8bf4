#pragma once
// Encodes float audio (one buffer per channel) into a file with FFmpeg's encoders and muxers.
// Writes go straight to the path given: the caller decides where (the export writes a temporary
// file and renames it once finish() has succeeded).
//
// Errors are FFmpeg's codes (negative; AVERROR(ENOSPC) for a full disk), so the caller can tell
// the user what went wrong in words of its own.
#include "export/QV_ExportFormat.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class QV_AudioFileWriter {
public:
    QV_AudioFileWriter();
    ~QV_AudioFileWriter(); // closes the file if it is open; never removes it
    QV_AudioFileWriter(const QV_AudioFileWriter&) = delete;
    QV_AudioFileWriter& operator=(const QV_AudioFileWriter&) = delete;

    // Creates (or truncates) the file at path and writes its header with the tags ("title",
    // "artist", "album"...). 0 or an FFmpeg error.
    int open(const QString& path, QV_ExportFormat format, int sampleRate, int channels,
             const QMap<QByteArray, QString>& tags);
    // Encodes `frames` frames; channels[c] holds channel c. 0 or an FFmpeg error.
    int write(const float* const* channels, uint32_t frames);
    // Encodes what is pending, writes the trailer and closes the file. 0 or an FFmpeg error.
    int finish();

    // FFmpeg's words for an error code.
    static QString errorText(int error);

private:
    int openEncoder(QV_ExportFormat format, int sampleRate, int channels);
    int sendPendingFrame();
    int drainPackets();
    int closeFile();

    struct Contexts;
    std::unique_ptr<Contexts> _c;
    int _channels = 0;
    int _frameCapacity = 0; // samples per encoder frame
    int _pending = 0;       // samples in the frame being filled
    int64_t _written = 0;   // samples sent to the encoder
};
