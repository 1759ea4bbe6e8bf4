#include "platform/audio/QV_ContainerWarmup.h"

#include "platform/audio/QV_CodecLog.h"
#include "platform/audio/QV_ContainerInput.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// An ID3v2.3 tag holding a one-letter title, as most MP3 files begin.
constexpr char kTag[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 12, 'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0, 0, 'x'};
// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, no padding: 417 bytes a frame. With all-zero side
// information a frame decodes to silence.
constexpr char kFrameHeader[] = {char(0xFF), char(0xFB), char(0x90), 0};
constexpr int kFrameBytes = 417;
// Enough frames in a row for the format probe to be sure of them.
constexpr int kFrames = 12;

QByteArray silentMp3()
{
    QByteArray file(kTag, sizeof kTag);
    for (int i = 0; i < kFrames; ++i) {
        file.append(kFrameHeader, sizeof kFrameHeader);
        file.append(kFrameBytes - qsizetype(sizeof kFrameHeader), '\0');
    }
    return file;
}

} // namespace

void qvWarmContainerReading()
{
    qvQuietenCodecLog(); // a bare MP3's length is estimated from its bit rate, with a log line
    QV_ContainerInput input;
    if (input.openData(silentMp3(), {}) != QVStatus::noErr)
        return;
    if (AVPacket* packet = av_packet_alloc()) {
        av_read_frame(input.format(), packet);
        av_packet_free(&packet);
    }
}
