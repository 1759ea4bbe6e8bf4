#pragma once
// The gain of a system at one frequency, measured from its input and output on noise.
#include <cstddef>
#include <vector>

namespace qvtest {

// The gain in dB from `input` to `output` at `frequency`: the averaged cross-spectrum over the
// input's power, in Hann-windowed segments of 16,384 frames, skipping the first `skip` frames.
double transferGainDb(const std::vector<float>& input, const std::vector<float>& output, double frequency,
                      double sampleRate, std::size_t skip = 0);

// White noise of the given peak amplitude, the same for the same seed.
std::vector<float> whiteNoise(std::size_t count, float amplitude, unsigned seed);

} // namespace qvtest
