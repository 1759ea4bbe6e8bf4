#pragma once
// Decoders built for FFmpeg's frame threads decode here on one thread, yet give what they give
// there, as the ffmpeg tool runs them: one decode of each packet. Frame threads hand a packet to
// the decoder once and count it used whole; on one thread, FFmpeg hands the decoder again whatever
// part of the packet it left. Of those decoders only FLAC leaves a part (it says how many bytes
// its frame took), and in a damaged file that part may decode as more frames or fail as a refused
// packet, which would change the song's length and what counts as skipped.
//
// So for FLAC the decoder is emptied after each frame, which drops the packet's rest undecoded,
// and a packet that begins with the stream's header is cut to the header blocks that one decode
// reads (it gives no frame; on one thread what follows them would be decoded too).
extern "C" {
#include <libavcodec/avcodec.h>
}

// Whether packets of this decoder need the two steps below to decode once each.
bool qvDecodesPacketRemainders(AVCodecID codec);

// After a frame came out: drops what is left of its packet, undecoded.
void qvDropPacketRemainder(AVCodecContext* codec);

// Before a packet goes in: a FLAC packet that begins with the stream's header keeps only the
// header's blocks; any other packet stays as it is.
void qvKeepWhatOneDecodeReads(AVPacket* packet);
