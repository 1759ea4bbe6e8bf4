#pragma once
// The equal-power crossfade at a loop's seam, shared by playback (the render callback blends the
// audio after B into the first frames after each wrap) and by the export of repeated loops, so
// an exported repeat sounds exactly like a played one. 8 ms: long enough that a wrap between two
// unrelated phases of a low tone does not click, short enough that the sound after B is not heard
// as an echo.
#include <cstdint>

struct QV_LoopCrossfade {
    static constexpr uint32_t kFrames = 353;

    // Gain of the incoming side at step 0..kFrames-1; the outgoing side's gain is the same curve
    // read backwards, so the two powers always add up to one.
    static float incomingGain(uint32_t step);
    static float outgoingGain(uint32_t step) { return incomingGain(kFrames - 1 - step); }
    // One frame of the seam at `step`.
    static float blend(float incoming, float outgoing, uint32_t step)
    {
        return incoming * incomingGain(step) + outgoing * outgoingGain(step);
    }
};
