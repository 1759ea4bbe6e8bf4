#pragma once
// The magnitude spectrum of a mono signal, frame by frame, through aubio's FFT: frame h holds the
// `window` samples that end at (h + 1) * hop (zeros before the start), Hann-windowed. Only the
// magnitudes are worked out (aubio's phase vocoder also finds every bin's phase, which costs
// more than the FFT and which nothing here reads).
#include "practice/analysis/QV_MonoView.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace QVSpectrumFrames {
// Calls `frame(h, magnitudes)` for each whole hop of `mono` from `firstHop` up to `endHop`
// (magnitudes: window / 2 + 1 values), or until `stop` is set. Returns false if aubio could not
// make the FFT.
bool forEachFrame(const QV_MonoView& mono, int window, int hop, size_t firstHop, size_t endHop,
                  const std::function<void(size_t h, const float* magnitudes)>& frame,
                  const std::atomic<bool>* stop = nullptr);
} // namespace QVSpectrumFrames
