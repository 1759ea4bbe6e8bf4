#pragma once
// Measurements of rendered or decoded audio for tests: a tone's frequency, its level, and how much
// of a given frequency a signal holds.
#include <cstddef>
#include <vector>

namespace qvtest {

// The frequency of the dominant tone, from the rising zero crossings between the first and the last
// one (interpolated between samples). Works for a clean tone of at least a few periods; 0 when the
// signal crosses zero fewer than twice.
double estimateFrequency(const float* samples, size_t count, double sampleRate);

// Root mean square level (a full-scale sine gives 0.707).
double rmsLevel(const float* samples, size_t count);

// The largest absolute sample value.
double peakLevel(const float* samples, size_t count);

// The amplitude of the component at `frequency` (a sine of amplitude A gives about A), measured
// with a Goertzel filter over a Hann window.
double toneAmplitude(const float* samples, size_t count, double sampleRate, double frequency);

// Where a signal sounds: the first and the last sample louder than threshold. first > last
// (first is the count) when no sample is.
struct SoundingSpan {
    size_t first;
    size_t last;
};
SoundingSpan soundingSpan(const float* samples, size_t count, float threshold);

// Where each sound begins: a sample at or above `level` after at least `quiet` samples below it
// (the first sound counts).
std::vector<size_t> soundStarts(const std::vector<float>& samples, float level, size_t quiet);

// How far, relatively, a tone recorded from the sound server may be off its frequency.
// PulseAudio loops audio through a null sink sample for sample; PipeWire resamples it to 48 kHz
// and back at a rate that wanders on a busy machine (measured: up to 4 % sharp, with the level
// up to 10 % high), so there only a looser check holds.
double recordedPitchTolerance();
double recordedLevelTolerance();
// Whether recordings keep the played audio's timing exactly (PulseAudio; not PipeWire).
bool recordingsKeepTheirRate();

} // namespace qvtest
