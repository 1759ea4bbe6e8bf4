#pragma once
// Hearing one part of a stereo recording: one side only, both sides as one, the centre lowered
// (the mid/side cancel, kept off the bass so the bass and kick stay), or one band kept while the
// rest is lowered by 18 dB (bass 40-250 Hz, guitar 250-3,000 Hz, voice 300-3,400 Hz). Off, the
// samples are not touched at all. Audio thread: process() neither allocates nor locks.
#include "platform/audio/QV_Biquad.h"

#include <cstdint>

enum class QV_PartMode : int {
    off = 0,
    leftOnly,
    rightOnly,
    mono,
    centreReduced,
    bassFocus,
    guitarFocus,
    voiceFocus,
};

class QV_PartFilter {
public:
    // Audio thread: takes a new mode (the filters start from rest when it changes).
    void setMode(QV_PartMode mode, double sampleRate);
    QV_PartMode mode() const { return _mode; }
    void reset();
    void process(float* left, float* right, uint32_t frames);

private:
    struct Section {
        QV_BiquadCoefficients c;
        QV_BiquadState left, right;
    };
    static float run(const QV_BiquadCoefficients& c, QV_BiquadState& s, float x);

    QV_PartMode _mode = QV_PartMode::off;
    Section _low, _high; // a band: high-pass at its low edge, low-pass at its high edge
};
