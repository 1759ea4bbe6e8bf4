#pragma once
// Telling old audio from new after a pause: the song is one tone before a point and another after
// it, and the recording is read from where the sound comes back. Shared by the heard-position
// test and benchmark.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtest {

// The song's sample `n` at 44.1 kHz: 440 Hz before `split` seconds, 1320 Hz after.
float twoTones(uint64_t n, double split);

// Where the sound after the last pause of 200 ms or more begins in the recording (0: none).
size_t soundAfterLastPause(const std::vector<float>& recorded);

} // namespace qvtest
