#include "audio/engine/QV_LoopCrossfade.h"

#include <array>
#include <cmath>

namespace {
// Filled before main() runs, so the audio thread only reads it.
const std::array<float, QV_LoopCrossfade::kFrames> kFadeIn = [] {
    std::array<float, QV_LoopCrossfade::kFrames> gains{};
    const double steps = double(gains.size() + 1);
    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = float(std::sin(1.5707963267948966 * double(k + 1) / steps));
    return gains;
}();
} // namespace

float QV_LoopCrossfade::incomingGain(uint32_t step)
{
    return kFadeIn[step];
}
