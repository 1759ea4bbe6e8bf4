/*
 * Makes a song whose pitch tells which side of `split` a sample is from, and finds where its
 * recording resumes.
 */
#include "support/stale_audio.h"

#include <cmath>
#include <cstdlib>

namespace qvtest {

float twoTones(uint64_t n, double split)
{
    const double t = double(n) / 44100.0;
    return 0.5f * float(std::sin(2 * M_PI * (t < split ? 440.0 : 1320.0) * t));
}

size_t soundAfterLastPause(const std::vector<float>& recorded)
{
    size_t resume = 0, quiet = 0;
    for (size_t i = 0; i < recorded.size(); ++i) {
        if (std::abs(recorded[i]) < 0.02f) {
            ++quiet;
            continue;
        }
        // 8820 samples are 200 ms at 44.1 kHz; a tone's own zero crossings are far shorter.
        if (quiet >= 8820)
            resume = i;
        quiet = 0;
    }
    return resume;
}

} // namespace qvtest
