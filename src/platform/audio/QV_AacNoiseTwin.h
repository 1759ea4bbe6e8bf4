#pragma once
// A second AAC decoder that follows a first one packet for packet, with its noise generator moved
// on by a made-up frame of noise. AAC's noise substitution fills bands from one generator that
// runs through the whole file, so a decoder started part way fills them differently from a decode
// from the start. Where the two decoders here agree, no noise was substituted; the fast loader
// takes a segment of an AAC file only when its twin agreed all along.
extern "C" {
#include <libavcodec/avcodec.h>
}

class QV_AacNoiseTwin {
public:
    QV_AacNoiseTwin() = default;
    ~QV_AacNoiseTwin();
    QV_AacNoiseTwin(const QV_AacNoiseTwin&) = delete;
    QV_AacNoiseTwin& operator=(const QV_AacNoiseTwin&) = delete;

    // Opens the twin for a low-complexity AAC stream of one or two channels and feeds it the
    // frame of noise. False when the stream is not one that frame fits, or the decoder did not
    // fill noise from it.
    bool start(const AVCodecParameters* stream, AVRational timeBase);
    // The packet the first decoder was just sent (nullptr at the end).
    void send(const AVPacket* packet);
    // The frame the first decoder just gave: the twin's next frame must be the same.
    void compare(const AVFrame* frame);
    // From now on a difference counts (before, the made-up frame still echoes in the twin).
    void arm() { _armed = true; }
    bool differed() const { return _differed; }

private:
    AVCodecContext* _codec = nullptr;
    AVFrame* _frame = nullptr;
    bool _armed = false;
    bool _differed = false;
};
