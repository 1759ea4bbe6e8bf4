#pragma once
// PCM samples in a WAV file read straight from the file's bytes, for the fast loader: the
// demuxer's 4 KB packets and the decoder's copy of each are skipped, and the frames come out as
// the decoder gives them (the same bytes, in the decoder's sample format, time-stamped alike).
//
// A span takes part only where the decoder's frames are the file's bytes as they lie (16- and
// 32-bit integers, 32- and 64-bit floats, little-endian, and 8-bit unsigned, one block per frame),
// or those of 24-bit integers widened to 32 bits as the decoder widens them, and only over the frames the demuxer itself was seen to place there: its packets at the start
// of the data and near its stated end lie where one block per frame from the data's start puts
// them, so everything between lies in the same data chunk. Past the span the decoder goes on
// through the demuxer.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/audio/QV_Status.h"

#include <cstdint>
#include <memory>

class QV_PcmFileSpan {
public:
    // Whether the stream `stream` of `format` (read through descriptor `fd`, opened with the
    // decoder `codec`) is of a kind a span may read, as far as its header tells.
    static bool mayApply(const AVFormatContext* format, const AVStream* stream, const AVCodecContext* codec, int fd);
    // Its span, or null where the samples cannot be read straight from the file after all. Moves
    // the demuxer's read position: the caller seeks before it reads through the demuxer again.
    static std::unique_ptr<QV_PcmFileSpan> find(AVFormatContext* format, AVStream* stream,
                                                const AVCodecContext* codec, int fd);
    ~QV_PcmFileSpan();
    QV_PcmFileSpan(const QV_PcmFileSpan&) = delete;
    QV_PcmFileSpan& operator=(const QV_PcmFileSpan&) = delete;

    // Frames [0, frames()) lie in the file one block each from the data's start.
    int64_t frames() const { return _frames; }
    // Where the next read starts, in frames from the start of the data.
    void moveTo(int64_t frame) { _next = frame; }
    int64_t position() const { return _next; }
    // The next frames, up to the span's end, into `frame` (which holds no data): 0 with
    // frame->nb_samples 0 once the span is read. A read that fails or comes short (the file
    // changed) gives QVStatus::ioError.
    QV_Status read(AVFrame* frame);

private:
    QV_PcmFileSpan() = default;

    int _fd = -1;
    int64_t _dataStart = 0; // the byte offset of frame 0
    int _blockBytes = 0;      // a frame's bytes in the file
    int _sampleBytes = 0;     // a sample's bytes in the decoder's frames
    int _samplesPerFrame = 0; // the channels
    int64_t _frames = 0;
    int64_t _next = 0;
    AVSampleFormat _sampleFormat = AV_SAMPLE_FMT_NONE;
    int _sampleRate = 0;
    AVChannelLayout _layout{};
    AVBufferRef* _buffer = nullptr; // reused while no frame still holds it
};
