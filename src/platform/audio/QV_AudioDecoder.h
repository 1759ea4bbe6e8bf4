#pragma once
// One audio file opened for decoding with FFmpeg: its own descriptor, demuxer and decoder. The file
// reader decodes through one of these from the start; the fast loader runs several, each seeked to
// its own part of the file.
//
// Only regular files are opened, through a descriptor of our own (QV_ContainerInput): a FIFO, a
// device node or a folder fails at once with a status and never blocks.
//
// Damage is decoded past as the ffmpeg tool does: a packet the decoder refuses is skipped and the
// decode goes on with the next one; a read error ends the data there, like the end of the file.
// Both are counted, so the caller can tell the user that something was left out.
#include "platform/audio/QV_AacNoiseTwin.h"
#include "platform/audio/QV_AudioFormat.h"
#include "platform/audio/QV_ContainerInput.h"
#include "platform/audio/QV_PcmFileSpan.h"
#include "platform/audio/QV_Status.h"
#include "platform/workspace/QV_NativePath.h"

#include <QByteArray>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>

class QV_AudioDecoder {
public:
    QV_AudioDecoder();
    ~QV_AudioDecoder();
    QV_AudioDecoder(const QV_AudioDecoder&) = delete;
    QV_AudioDecoder& operator=(const QV_AudioDecoder&) = delete;

    // Opens the file and its best audio stream's decoder. 0 or the failure's status; on failure
    // nothing stays open.
    QV_Status open(const QString& path);
    // The same by the file's path as bytes, which may be a name that is not valid UTF-8.
    QV_Status open(const QV_NativePath& path);
    // Opens a whole file held in memory, demuxed and decoded as the file on disk would be (the
    // fuzz targets feed the reader this way). `data` is shared, not copied: its bytes must not
    // change while the decoder is open.
    QV_Status openData(const QByteArray& data);
    // Opens the very file `original` has open (the same inode, even if its path now names another
    // file), with a read position of its own. `original` must stay open meanwhile.
    QV_Status openSameFile(const QV_AudioDecoder& original);
    void close();
    bool isOpen() const { return _codec != nullptr; }

    // --- What the file holds ----------------------------------------------------------------
    QV_AudioStreamBasicDescription fileDataFormat() const;
    int sampleRate() const;
    int channelCount() const;
    AVCodecID codecID() const;
    const AVCodecContext* codecContext() const { return _codec; }
    const AVStream* stream() const { return _stream; }
    // Seconds the container gives for the file, or a negative number when it gives none.
    double durationSeconds() const;
    // Whether that duration is stated by the container rather than guessed from the bit rate.
    bool durationIsDeclared() const;
    // A tag of the container, else of the audio stream ("title", "artist", "album"); "" if none.
    QString tag(const char* key) const;
    // The embedded picture's bytes as the file stores them, or empty.
    QByteArray artwork() const;
    bool canSeek() const;

    // --- Decoding -----------------------------------------------------------------------------
    // The next decoded frame. 0 with *finished false: `frame` holds samples. 0 with *finished
    // true: the stream has ended (or its data could not be read further). Anything else: the
    // decoder is not open, or a read straight from the file failed (see readPcmFromFile).
    QV_Status nextFrame(AVFrame* frame, bool* finished);
    // Packets the decoder refused since the open, and whether the data ended on a read error.
    int skippedPackets() const { return _skippedPackets; }
    bool endedOnReadError() const { return _endedOnReadError; }
    // Moves to the last seek point at or before `sourceFrame` (frames from `originPts`, the time
    // stamp of the first frame of a decode from the start) and empties the decoder.
    QV_Status seekBackwardTo(int64_t sourceFrame, int64_t originPts);
    // The position of a decoded frame in frames from `originPts`; INT64_MIN when it has no stamp.
    int64_t sourcePosition(const AVFrame* frame, int64_t originPts) const;
    // The stream's time stamp `sourceFrame` frames after `originPts`.
    int64_t streamTimestamp(int64_t sourceFrame, int64_t originPts) const;

    // --- Places of packets, for seeking without reading from the start -----------------------
    // The container format's short name ("mp3", "wav"), or "".
    const char* containerName() const;
    // Reads the next packet of the audio stream without decoding it: its byte position and
    // decoding time stamp, and whether decoding may start there. *finished at the end of the data.
    QV_Status nextPacketPlace(int64_t* position, int64_t* timestamp, bool* startsDecoding, bool* finished);
    // A window on the open file's bytes, for finding packets without the demuxer.
    QV_FileWindow fileWindow() const { return _input.window(); }
    // Tells the demuxer that a packet where decoding may start lies at `position` with
    // `timestamp` (as nextPacketPlace gave them), so a seek past it starts there.
    void addSeekPoint(int64_t position, int64_t timestamp);

    // For the fast loader, from the start of the stream on: PCM in a WAV file is read straight
    // from the file's bytes where that gives the decoder's very frames (QV_PcmFileSpan), and past
    // them through the demuxer. The next frame is the stream's first. False when the file's
    // samples cannot be read so; the decoder then reads as before, from the start.
    bool readPcmFromFile();
    bool readsPcmFromFile() const { return _span != nullptr; }
    // Whether readPcmFromFile may succeed, as far as the file's header tells.
    bool canReadPcmFromFile() const;

    // AAC: starts a twin decoder that follows this one (QV_AacNoiseTwin); false when it cannot.
    bool startNoiseTwin();
    QV_AacNoiseTwin* noiseTwin() { return _twin.get(); }

private:
    QV_Status readStreamInfo();
    QV_Status sameStreamAs(const QV_AudioDecoder& original) const;
    QV_Status openCodec();
    void drain();
    QV_Status nextFrameFromSpan(AVFrame* frame);
    QV_Status leaveSpan();

    QV_ContainerInput _input;
    QString _path;
    AVFormatContext* _format = nullptr; // the input's, while open
    AVCodecContext* _codec = nullptr;
    AVPacket* _packet = nullptr;
    AVStream* _stream = nullptr;
    bool _drained = false; // the end of the data has been sent to the decoder
    bool _oneDecodePerPacket = false; // see QV_OneDecodePerPacket.h
    int _skippedPackets = 0;
    bool _endedOnReadError = false;
    std::unique_ptr<QV_AacNoiseTwin> _twin;
    std::unique_ptr<QV_PcmFileSpan> _span; // where frames may come straight from the file
    bool _inSpan = false;                  // the next frame comes from the span
    int64_t _resumeAt = -1; // after the span: the time stamp the demuxer's next frame must have
};
