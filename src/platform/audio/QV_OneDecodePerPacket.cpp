#include "platform/audio/QV_OneDecodePerPacket.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace {

constexpr uint32_t kFlacStreamMarker = MKBETAG('f', 'L', 'a', 'C');
constexpr int kFlacBlockHeaderBytes = 4; // the last-block flag, the type, and a 24-bit length
// A shorter packet is dropped whole by the decoder, read once either way.
constexpr int kSmallestFlacFrameBytes = 11;

// The bytes of the stream marker and the header blocks after it, up to the block marked last; the
// whole packet when a block runs past its end (the decoder then refuses all of it).
int flacHeaderBytes(const uint8_t* data, int size)
{
    int at = 4;
    for (;;) {
        if (size - at < kFlacBlockHeaderBytes)
            return size;
        const bool last = data[at] & 0x80;
        const int length = int(AV_RB24(data + at + 1));
        at += kFlacBlockHeaderBytes;
        if (size - at < length)
            return size;
        at += length;
        if (last)
            return at;
    }
}

} // namespace

bool qvDecodesPacketRemainders(AVCodecID codec)
{
    return codec == AV_CODEC_ID_FLAC;
}

void qvDropPacketRemainder(AVCodecContext* codec)
{
    // FLAC's decoder keeps nothing from one packet to the next that a flush would clear: this
    // empties only FFmpeg's own hold of the packet.
    avcodec_flush_buffers(codec);
}

void qvKeepWhatOneDecodeReads(AVPacket* packet)
{
    if (packet->size < kSmallestFlacFrameBytes || AV_RB32(packet->data) != kFlacStreamMarker)
        return;
    packet->size = flacHeaderBytes(packet->data, packet->size);
}
