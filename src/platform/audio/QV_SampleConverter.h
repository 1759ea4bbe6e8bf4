#pragma once
// Converts decoded frames to the store's format with swresample: any sample type to 32-bit float,
// one buffer per channel; any rate to the client rate; mono copied to every channel, more channels
// mixed down. The output of a run is a function of its input alone, however the input is cut up,
// which is what lets the fast loader join runs that start at different places.
#include "platform/audio/QV_Status.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>

struct SwrContext;

class QV_SampleConverter {
public:
    QV_SampleConverter() = default;
    ~QV_SampleConverter();
    QV_SampleConverter(const QV_SampleConverter&) = delete;
    QV_SampleConverter& operator=(const QV_SampleConverter&) = delete;

    // Prepares a conversion from the given input to `outChannels` float buffers at `outRate`.
    QV_Status configure(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, int outChannels,
                        int outRate);
    // Whether `frame` has the input format configured.
    bool accepts(const AVFrame* frame) const;
    // The most frames the next convert() of `inFrames` can produce.
    int maxOutputFrames(int inFrames) const;
    // Converts `count` frames of `frame` starting at frame `offset` into `out` (one pointer per
    // output channel, room for `capacity` frames). Returns the frames written, or a negative
    // FFmpeg error.
    int convert(const AVFrame* frame, int offset, int count, float* const* out, int capacity);
    // Pushes out what the resampler still holds at the end of the input.
    int flush(float* const* out, int capacity);

    // The rate ratio in lowest terms: `outputStep` output frames for every `inputStep` input frames.
    // A run started on a multiple of inputStep keeps the resampler's phase of a run from 0.
    int64_t inputStep() const { return _inputStep; }
    int64_t outputStep() const { return _outputStep; }
    bool resamples() const { return _inRate != _outRate; }
    int outChannels() const { return _outChannels; }

private:
    void reset();

    SwrContext* _swr = nullptr;
    AVChannelLayout _inLayout{};
    AVSampleFormat _inFormat = AV_SAMPLE_FMT_NONE;
    int _inRate = 0;
    int _outRate = 0;
    int _outChannels = 0;
    int64_t _inputStep = 1;
    int64_t _outputStep = 1;
};
