/*
 * Steps through MPEG audio frames by reading the four header bytes at each place and computing
 * from them where the next frame begins. The constructor keeps the first header's shared bits as
 * the pattern that each later header must match. A length of zero ends the walk, whether the cause
 * is a mismatch, an unusable header or the end of the file.
 */
#include "audio/engine/QV_Mp3FrameWalk.h"

#include "platform/audio/QV_FileWindow.h"

namespace {

// The header bits every frame of one stream shares: the sync word, version, layer and rate.
constexpr uint32_t kFixedMask = 0xffe00000u | (3u << 19) | (3u << 17) | (3u << 10);

// Kilobits per second by [low sampling frequencies][layer - 1][bit-rate index]; 0 is free format.
constexpr int kBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kRates[3] = {44100, 48000, 32000};

struct Header {
    int length = 0;
    int samples = 0;
};

Header decodeHeader(uint32_t h)
{
    Header header;
    const int version = int((h >> 19) & 3); // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = 4 - int((h >> 17) & 3);
    const int bitRateIndex = int((h >> 12) & 15);
    const int rateIndex = int((h >> 10) & 3);
    // These tests also keep the table lookups below in range: bit-rate index 15, rate index 3 and
    // layer 4 would each read past an array.
    if ((h & 0xffe00000u) != 0xffe00000u || version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 ||
        rateIndex == 3)
        return header;
    const int lowRates = version == 3 ? 0 : 1;
    // MPEG-2 halves the base rate and MPEG-2.5 quarters it: 44100 gives 22050 or 11025.
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = int((h >> 9) & 1);
    const int kbps = kBitRates[lowRates][layer - 1][bitRateIndex];
    switch (layer) {
    case 1:
        header.length = (kbps * 12000 / rate + padding) * 4;
        header.samples = 384;
        break;
    case 2:
        header.length = kbps * 144000 / rate + padding;
        header.samples = 1152;
        break;
    default:
        // Low-rate layer III frames hold half the samples, so the divisor doubles. 128 kbps at
        // 44100 gives 417 bytes, 418 with padding; 64 kbps at 22050 gives 208.
        header.length = kbps * 144000 / (rate << lowRates) + padding;
        header.samples = lowRates ? 576 : 1152;
        break;
    }
    return header;
}

} // namespace

QV_Mp3FrameWalk::QV_Mp3FrameWalk(QV_FileWindow& file, int64_t firstFrame) : _file(file), _at(firstFrame)
{
    uint32_t h = 0;
    if (!headerAt(firstFrame, &h))
        return;
    // Must be set before frameLengthAt(), which compares against it.
    _fixedBits = h & kFixedMask;
    _samplesPerFrame = decodeHeader(h).samples;
    _length = frameLengthAt(firstFrame);
}

bool QV_Mp3FrameWalk::headerAt(int64_t at, uint32_t* header) const
{
    const uint8_t* b = _file.bytesAt(at, 4);
    if (!b)
        return false;
    *header = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    return true;
}

int QV_Mp3FrameWalk::frameLengthAt(int64_t at) const
{
    uint32_t h = 0;
    if (!headerAt(at, &h) || (h & kFixedMask) != _fixedBits)
        return 0;
    const Header header = decodeHeader(h);
    // A last frame cut short by the end of the file does not count.
    return header.length >= 4 && at + header.length <= _file.size() ? header.length : 0;
}

void QV_Mp3FrameWalk::next()
{
    if (!atFrame())
        return;
    // When no frame follows, position() stays just past the last whole frame and index() equals
    // the number of frames walked.
    _at += _length;
    ++_index;
    _length = frameLengthAt(_at);
}
