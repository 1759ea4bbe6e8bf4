#pragma once
// The one-channel signals the analysis works on besides the song itself mixed on reading: a copy
// at a quarter of its rate (for pitch: key and tuning need no more than 2.7 kHz, and a quarter of
// the samples makes their long windows cheap), and its level.
#include "practice/analysis/QV_MonoView.h"

#include <vector>

namespace QVMonoSignal {
// Low-passes below the new Nyquist frequency, then keeps every fourth sample.
std::vector<float> decimateByFour(const QV_MonoView& mono, int threads = 1);
// Root mean square of the signal (of every third sample: enough to tell silence); 0 for an
// empty one.
double rms(const QV_MonoView& mono);
} // namespace QVMonoSignal
