#pragma once
// Dropouts in a recording of a steady tone: a gap of silence (the server ran out of audio) or a
// break in the waveform (a block lost or played twice). Each is counted once, however long.
#include <cstddef>
#include <vector>

namespace qvtest {

struct Dropout {
    size_t at;       // sample where it starts
    size_t length;   // samples of silence (0 for a break in the waveform)
};

// Looks between the first and the last sounding sample of `samples`, a recording of a tone of
// `frequency` Hz at about `amplitude`.
std::vector<Dropout> findDropouts(const std::vector<float>& samples, double sampleRate, double frequency,
                                  double amplitude);

// For a recording of a tone rising `sweepRate` Hz per second of song from `sweepStart` Hz: the
// largest gap (positive) or skip (negative) in what was heard, in seconds. In each 20 ms window
// that sounds throughout, the frequency tells the song's second; recording time minus that
// second stays put while the song plays on, and a gap or a skip moves it. Windows beside a
// silence are left out (the edge of the sound), and since a window straddling a join can still
// mislead, each value is the median of three neighbours.
double largestSweepJump(const std::vector<float>& samples, double sampleRate, double sweepStart, double sweepRate);

} // namespace qvtest
