#pragma once
// Where a mark made on a heard click lands: a click track played through the sound server and
// recorded with the time each sample left the sink, set against the heard frame the engine
// reported at that time. Shared by the heard-position test and benchmark.
#include "support/timed_sink_recorder.h"

#include <cstdint>
#include <vector>

namespace qvtest {

// The click track's sample at `frame`: a 2 ms burst of 2 kHz every `period` frames from
// `first`, silence between.
float clickTrack(uint64_t frame, uint64_t first, uint64_t period);

// What the engine said was heard, and when (seconds on the steady clock).
struct HeardReading {
    double seconds;
    double frame;
};

// For each click found in the recording: the heard frame at the moment it left the sink, less
// the click's own frame in the song, in milliseconds of song (positive: the mark lands late).
std::vector<double> markErrorsMs(const TimedSinkRecorder& recorder, const std::vector<HeardReading>& readings,
                                 uint64_t first, uint64_t period);

// The median of the errors' sizes (0 for none).
double medianAbs(std::vector<double> values);

} // namespace qvtest
