#pragma once
// Songs written straight into the engine's sample store for the sound tests: the same signal on
// both channels at 44,100 Hz, from the first frame; the position is left where it was.
#include "audio/engine/QV_SampleStore.h"

#include <functional>

namespace qvtest {

void fillStoreWith(QV_SampleStore& store, double seconds, const std::function<float(double seconds)>& signal);

// A tone at half scale.
std::function<float(double)> steadyTone(double frequency);
// A tone at half scale rising `rate` Hz per second from `start` Hz: its frequency tells which
// second of the song is heard.
std::function<float(double)> risingTone(double start, double rate);

} // namespace qvtest
