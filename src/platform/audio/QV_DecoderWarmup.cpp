#include "platform/audio/QV_DecoderWarmup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// Opened as a stereo 44.1 kHz stream, as a decoder given no header of its own starts.
void openAndClose(AVCodecID id)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return;
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 2);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr); // a decoder that needs its header fails here, harmlessly
    avcodec_free_context(&context);
}

} // namespace

void qvWarmCommonDecoders()
{
    for (const AVCodecID id :
         {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_FLAC, AV_CODEC_ID_OPUS})
        openAndClose(id);
}
