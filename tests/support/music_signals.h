#pragma once
// Music made in memory for the analysis tests and benchmarks, at 44,100 Hz, mono: click tracks,
// a drum pattern, chord progressions, a steady tone, each with the truth it was made from.
#include <QString>

#include <vector>

namespace qvtest {

constexpr double kMusicRate = 44100;

struct MadeMusic {
    std::vector<float> samples;
    std::vector<double> beatSeconds; // where each beat was put (empty for music without beats)
};

// A click (a short decaying 1.5 kHz ping) on every beat from `firstBeat` seconds on.
MadeMusic clickTrack(double bpm, double seconds, double firstBeat = 0.5);
// A rock beat: kick on beats 1 and 3, snare on 2 and 4, a quieter closed hi-hat on every eighth.
MadeMusic drumPattern(double bpm, double seconds, double firstBeat = 0.5);
// Chords of harmonic tones (four partials), two seconds each, cycling through `chords` for
// `seconds`. Each chord lists its notes as MIDI numbers.
MadeMusic chordProgression(const std::vector<std::vector<int>>& chords, double seconds);
// I-vi-IV-V in the major key of `tonic` (0 = C .. 11 = B), or i-iv-V-i with the raised leading
// note in its minor key.
MadeMusic progressionInKey(int tonic, bool minor, double seconds);
// A harmonic tone of `frequency` Hz.
MadeMusic tone(double frequency, double seconds, double amplitude = 0.4);
// Silence and white noise, for music that has no beat.
MadeMusic silence(double seconds);
MadeMusic whiteNoise(double seconds, double amplitude = 0.3);

// The music as a mono 32-bit float WAV file, for a test that loads it as a song. False if the
// file could not be written.
bool writeMusicFile(const QString& path, const MadeMusic& music);

} // namespace qvtest
