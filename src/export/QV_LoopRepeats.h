#pragma once
// The input a repeated loop plays, laid out for the offline render: the lead-in before A once,
// then A to B as many times as asked. Each repeat after the first begins with the seam playback
// makes at a wrap (QV_LoopCrossfade: the audio after B fades out as A fades in), so the file
// sounds like the loop played that many times; the equalizer and the stretcher then run over the
// whole of it as they run on through a wrap while playing.
#include "audio/engine/QV_SampleStore.h"

#include <cstdint>

struct QV_LoopRepeats {
    uint64_t startFrame = 0;   // A
    uint64_t endFrame = 0;     // B
    uint64_t leadInFrames = 0; // before A, once (never before the song's first frame)
    int repeats = 1;

    // Fills `out` (empty) from the song's store; false when the memory could not be had.
    // Frames past the song's end read as silence.
    bool assemble(const QV_SampleStore& song, QV_SampleStore& out) const;
    // How many frames the assembled input holds, with A and B clipped to the song's length.
    uint64_t frames(uint64_t songFrames) const;
};
