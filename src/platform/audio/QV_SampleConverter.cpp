/*
 * Wraps one swresample context that configure() builds and that convert() and flush() then feed.
 * The context carries the resampler's history from call to call, so the pieces of a run have to go
 * through convert() in order, with flush() last. While there is no context, accepts() is false,
 * maxOutputFrames() and flush() give 0 and convert() gives AVERROR(EINVAL).
 */
#include "platform/audio/QV_SampleConverter.h"

#include "platform/audio/QV_StatusTable.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <numeric>
#include <vector>

QV_SampleConverter::~QV_SampleConverter()
{
    reset();
}

void QV_SampleConverter::reset()
{
    swr_free(&_swr);
    av_channel_layout_uninit(&_inLayout);
}

QV_Status QV_SampleConverter::configure(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate,
                                        int outChannels, int outRate)
{
    // The old context goes before the arguments are checked, so a failed call leaves nothing to
    // convert with, not the previous format.
    reset();
    if (inLayout.nb_channels <= 0 || inRate <= 0 || outChannels <= 0 || outRate <= 0)
        return QVStatus::unsupportedDataFormat;
    // A layout that names no speakers gets the usual one for its channel count, so swresample
    // knows how to mix it down.
    if (inLayout.order == AV_CHANNEL_ORDER_NATIVE || inLayout.order == AV_CHANNEL_ORDER_AMBISONIC)
        av_channel_layout_copy(&_inLayout, &inLayout);
    else
        av_channel_layout_default(&_inLayout, inLayout.nb_channels);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outChannels);
    int err = swr_alloc_set_opts2(&_swr, &outLayout, AV_SAMPLE_FMT_FLTP, outRate, &_inLayout, inFormat, inRate, 0,
                                  nullptr);
    av_channel_layout_uninit(&outLayout);
    if (err < 0 || !_swr)
        return err < 0 ? qvStatusFromAVError(err) : QVStatus::outOfMemory;
    // A mix-down never goes beyond full scale: the mixing matrix is scaled to keep every output
    // at or below 1.
    av_opt_set_double(_swr, "rematrix_maxval", 1.0, 0);
    // The matrix has a row for each output and a single input column, hence the stride of 1:
    // stereo gets {1.0, 1.0}. Like the option above, it must be set before swr_init(), which
    // builds the mixing from it.
    if (_inLayout.nb_channels == 1) {
        // Mono goes to every channel at full level (not at the centre speaker's -3 dB).
        std::vector<double> matrix(size_t(outChannels), 1.0);
        swr_set_matrix(_swr, matrix.data(), 1);
    }
    err = swr_init(_swr);
    if (err < 0) {
        reset();
        return qvStatusFromAVError(err);
    }
    _inFormat = inFormat;
    _inRate = inRate;
    _outRate = outRate;
    _outChannels = outChannels;
    // From 44100 to 48000 the divisor is 300, giving 147 input frames for every 160 output frames.
    const int64_t divisor = std::gcd(int64_t(inRate), int64_t(outRate));
    _inputStep = inRate / divisor;
    _outputStep = outRate / divisor;
    return QVStatus::noErr;
}

bool QV_SampleConverter::accepts(const AVFrame* frame) const
{
    // Only the channel count is compared, since configure() may have replaced the input's layout
    // with a default one.
    return _swr && frame->format == _inFormat && frame->sample_rate == _inRate &&
           frame->ch_layout.nb_channels == _inLayout.nb_channels;
}

int QV_SampleConverter::maxOutputFrames(int inFrames) const
{
    return _swr ? swr_get_out_samples(_swr, inFrames) : 0;
}

int QV_SampleConverter::convert(const AVFrame* frame, int offset, int count, float* const* out, int capacity)
{
    if (!_swr)
        return AVERROR(EINVAL);
    const int bytes = av_get_bytes_per_sample(_inFormat);
    const bool planar = av_sample_fmt_is_planar(_inFormat);
    const int channels = _inLayout.nb_channels;
    const uint8_t* in[AV_NUM_DATA_POINTERS * 8] = {};
    if (channels > int(sizeof in / sizeof in[0]))
        return AVERROR(EINVAL);
    // At offset 100, 16-bit stereo starts 200 bytes into each plane when planar, but 400 bytes
    // into the single buffer when interleaved.
    if (planar) {
        for (int c = 0; c < channels; ++c)
            in[c] = frame->extended_data[c] + size_t(offset) * size_t(bytes);
    } else {
        in[0] = frame->extended_data[0] + size_t(offset) * size_t(bytes) * size_t(channels);
    }
    return swr_convert(_swr, reinterpret_cast<uint8_t**>(const_cast<float**>(out)), capacity, in, count);
}

int QV_SampleConverter::flush(float* const* out, int capacity)
{
    if (!_swr)
        return 0;
    // A null input tells swresample that the input has ended; what does not fit in `capacity`
    // stays for another call.
    return swr_convert(_swr, reinterpret_cast<uint8_t**>(const_cast<float**>(out)), capacity, nullptr, 0);
}
