#pragma once
// A value the user moves by steps: down or up by step, or back to reset, and never outside
// minimum to maximum. The speed, the pitch and each equalizer band are one each.
#include <algorithm>

struct QV_SteppedValue {
    enum class Step { Down, Reset, Up };

    float minimum = 0, maximum = 0, step = 0, reset = 0;

    // Within minimum to maximum; a NaN reads as the minimum.
    constexpr float clamped(float value) const { return std::max(minimum, std::min(value, maximum)); }
    constexpr float stepped(float value, Step direction) const
    {
        switch (direction) {
        case Step::Down: return clamped(value - step);
        case Step::Reset: return clamped(reset);
        case Step::Up: return clamped(value + step);
        }
        return clamped(value);
    }
};
