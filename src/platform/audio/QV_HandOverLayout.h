#pragma once
// Where the audio an output takes over from another goes in its ring: some silence, then the
// moved frames from some point on. The ring is written in whole slices, so the two together
// make whole slices; within that, the moved audio starts as near as it can (half a slice either
// way) to when it is wanted, after `wantedSilence` frames. Wanted sooner than the rounding
// allows, its first frames are left out rather than padded with more silence, so the error has
// no bias: always rounding up added 10 ms of silence at most switches.
#include <algorithm>
#include <cstdint>

struct QV_HandOverLayout {
    uint32_t silence = 0; // frames of silence first
    uint32_t skipped = 0; // moved frames left out at the front
};

// `room` (whole slices) is what the ring can take of silence and moved audio together; what
// does not fit is left out from the front of the moved audio.
inline QV_HandOverLayout qvLayOutHandOver(uint64_t wantedSilence, uint32_t moved, uint32_t room, uint32_t slice)
{
    QV_HandOverLayout layout;
    layout.skipped = moved > room ? moved - room : 0;
    const uint32_t kept = moved - layout.skipped;
    const int64_t s = slice;
    // Silence less skipped frames must be -kept modulo a slice; the nearest such value to the
    // wanted silence, no more than the room left.
    const int64_t residue = (s - int64_t(kept % slice)) % s;
    const int64_t wanted = int64_t(std::min<uint64_t>(wantedSilence, room - kept));
    const int64_t above = wanted - residue + s / 2;
    const int64_t slices = above >= 0 ? above / s : -((-above + s - 1) / s);
    const int64_t offset = std::min<int64_t>(residue + slices * s, room - kept);
    if (offset >= 0)
        layout.silence = uint32_t(offset);
    else
        layout.skipped += uint32_t(std::min<int64_t>(-offset, kept));
    return layout;
}
