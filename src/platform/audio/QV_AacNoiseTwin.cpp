#include "platform/audio/QV_AacNoiseTwin.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (_used == 0)
                _bytes.push_back(0);
            if ((value >> i) & 1u)
                _bytes.back() |= uint8_t(0x80u >> _used);
            _used = (_used + 1) % 8;
        }
    }
    const std::vector<uint8_t>& bytes() const { return _bytes; }

private:
    std::vector<uint8_t> _bytes;
    int _used = 0;
};

// One channel's stream: a long window whose only band is filled with noise.
void putNoiseChannel(BitWriter& w)
{
    w.put(100, 8);  // global gain
    w.put(0, 1);    // reserved
    w.put(0, 2);    // only long window
    w.put(0, 1);    // sine window shape
    w.put(1, 6);    // one scale factor band
    w.put(0, 1);    // no prediction
    w.put(13, 4);   // the band's code book: noise
    w.put(1, 5);    // the section is one band long
    w.put(256, 9);  // the noise energy, relative to the global gain (256 is no change)
    w.put(0, 1);    // no pulses
    w.put(0, 1);    // no temporal noise shaping
    w.put(0, 1);    // no gain control
}

// A raw AAC frame of noise for a mono (one single channel element) or stereo (one channel pair
// element, no common window) stream.
std::vector<uint8_t> noiseFrame(int channels)
{
    BitWriter w;
    if (channels == 1) {
        w.put(0, 3); // single channel element
        w.put(0, 4);
        putNoiseChannel(w);
    } else {
        w.put(1, 3); // channel pair element
        w.put(0, 4);
        w.put(0, 1); // no common window
        putNoiseChannel(w);
        putNoiseChannel(w);
    }
    w.put(7, 3); // end
    return w.bytes();
}

bool hasSound(const AVFrame* frame)
{
    if (frame->format != AV_SAMPLE_FMT_FLTP)
        return false;
    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
        const float* samples = reinterpret_cast<const float*>(frame->extended_data[c]);
        for (int i = 0; i < frame->nb_samples; ++i)
            if (samples[i] != 0.0f)
                return true;
    }
    return false;
}

bool sameSamples(const AVFrame* a, const AVFrame* b)
{
    if (a->nb_samples != b->nb_samples || a->format != b->format ||
        a->ch_layout.nb_channels != b->ch_layout.nb_channels)
        return false;
    const AVSampleFormat format = AVSampleFormat(a->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? a->ch_layout.nb_channels : 1;
    const size_t bytes = size_t(a->nb_samples) * size_t(av_get_bytes_per_sample(format)) *
                         size_t(planar ? 1 : a->ch_layout.nb_channels);
    for (int p = 0; p < planes; ++p)
        if (std::memcmp(a->extended_data[p], b->extended_data[p], bytes) != 0)
            return false;
    return true;
}

} // namespace

QV_AacNoiseTwin::~QV_AacNoiseTwin()
{
    avcodec_free_context(&_codec);
    av_frame_free(&_frame);
}

bool QV_AacNoiseTwin::start(const AVCodecParameters* stream, AVRational timeBase)
{
    const int channels = stream->ch_layout.nb_channels;
    if (stream->codec_id != AV_CODEC_ID_AAC || (channels != 1 && channels != 2) ||
        (stream->profile != FF_PROFILE_AAC_LOW && stream->profile != FF_PROFILE_UNKNOWN))
        return false;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_AAC);
    _codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    _frame = av_frame_alloc();
    if (!_codec || !_frame || avcodec_parameters_to_context(_codec, stream) < 0)
        return false;
    _codec->pkt_timebase = timeBase;
    _codec->thread_count = 1;
    if (avcodec_open2(_codec, decoder, nullptr) < 0)
        return false;

    const std::vector<uint8_t> bits = noiseFrame(channels);
    AVPacket* packet = av_packet_alloc();
    bool filled = false;
    if (packet && av_new_packet(packet, int(bits.size())) == 0) {
        std::memcpy(packet->data, bits.data(), bits.size());
        if (avcodec_send_packet(_codec, packet) == 0 && avcodec_receive_frame(_codec, _frame) == 0)
            filled = hasSound(_frame);
    }
    av_packet_free(&packet);
    av_frame_unref(_frame);
    return filled;
}

void QV_AacNoiseTwin::send(const AVPacket* packet)
{
    if (_codec && avcodec_send_packet(_codec, packet) < 0 && _armed)
        _differed = true;
}

void QV_AacNoiseTwin::compare(const AVFrame* frame)
{
    if (!_codec)
        return;
    const int err = avcodec_receive_frame(_codec, _frame);
    if (_armed && (err != 0 || !sameSamples(frame, _frame)))
        _differed = true;
    av_frame_unref(_frame);
}
