/*
 * Builds mono test music in memory and writes it as a WAV file of 32-bit floats. Clicks, drums,
 * chords and tones are added into a silent buffer, so overlapping sounds sum, and nothing limits
 * the result. The rhythmic generators also record when each beat starts. Noise restarts from a
 * fixed seed on every call, so equal arguments give equal samples.
 */
#include "support/music_signals.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <random>

namespace qvtest {
namespace {
constexpr double kPi = 3.14159265358979323846;

size_t frameOf(double seconds) { return size_t(std::llround(seconds * kMusicRate)); }

// Adds `sound(t)` (t in seconds from the start) for `length` seconds from `at` on.
template <typename Sound>
void addSound(std::vector<float>& out, double at, double length, Sound sound)
{
    // A sound running past the end of the buffer is cut there. A start before zero becomes a huge
    // index, and nothing is added.
    const size_t first = frameOf(at), count = frameOf(length);
    for (size_t i = 0; i < count && first + i < out.size(); ++i)
        out[first + i] += float(sound(double(i) / kMusicRate));
}

// Equal temperament with note 69 at 440 Hz: note 57 is twelve semitones lower and gives 220 Hz.
double midiFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The same noise every run.
struct Noise {
    std::mt19937 engine{1234};
    std::uniform_real_distribution<double> uniform{-1.0, 1.0};
    double operator()() { return uniform(engine); }
};
} // namespace

MadeMusic clickTrack(double bpm, double seconds, double firstBeat)
{
    MadeMusic music;
    music.samples.assign(frameOf(seconds), 0.0f);
    // The 0.05 s margin leaves room for the whole 0.04 s click, so every listed beat sounds in
    // full.
    for (double t = firstBeat; t < seconds - 0.05; t += 60.0 / bpm) {
        music.beatSeconds.push_back(t);
        addSound(music.samples, t, 0.04, [](double s) { return 0.6 * std::exp(-s / 0.006) * std::sin(2 * kPi * 1500 * s); });
    }
    return music;
}

MadeMusic drumPattern(double bpm, double seconds, double firstBeat)
{
    MadeMusic music;
    music.samples.assign(frameOf(seconds), 0.0f);
    // One generator serves the whole pattern and is captured by reference; a copy in each lambda
    // would make the hits repeat the same noise.
    Noise noise;
    const double beat = 60.0 / bpm;
    int index = 0;
    // The margin covers the longest drum, 0.18 s. The off-beat hat half a beat later may still be
    // cut or fall past the end.
    for (double t = firstBeat; t < seconds - 0.2; t += beat, ++index) {
        music.beatSeconds.push_back(t);
        if (index % 2 == 0) {
            // Kick: a falling sine, 120 Hz down to 50 Hz, and the beater's click.
            addSound(music.samples, t, 0.18, [](double s) {
                // The phase is the integral of the frequency 50 + 70 exp(-s / 0.03), which is 120
                // Hz at the start and settles at 50 Hz.
                const double phase = 2 * kPi * (50 * s + 70 * 0.03 * (1 - std::exp(-s / 0.03)));
                const double beater = 0.3 * std::exp(-s / 0.003) * std::sin(2 * kPi * 2500 * s);
                return 0.8 * std::exp(-s / 0.06) * std::sin(phase) + beater;
            });
        } else {
            // Snare: a noise burst over a 190 Hz body.
            addSound(music.samples, t, 0.15, [&noise](double s) {
                return std::exp(-s / 0.04) * (0.45 * noise() + 0.3 * std::sin(2 * kPi * 190 * s));
            });
        }
        for (double hat : {t, t + beat / 2}) {
            // Kept outside the lambda so it lasts from sample to sample; the difference relies on
            // addSound calling in time order.
            double previous = 0;
            addSound(music.samples, hat, 0.03, [&noise, &previous](double s) {
                const double white = noise(), high = white - previous; // a first difference: bright
                previous = white;
                return 0.05 * std::exp(-s / 0.008) * high;
            });
        }
    }
    return music;
}

MadeMusic chordProgression(const std::vector<std::vector<int>>& chords, double seconds)
{
    MadeMusic music;
    music.samples.assign(frameOf(seconds), 0.0f);
    constexpr double chordSeconds = 2.0;
    size_t index = 0;
    // The chords repeat in a cycle, so the list must not be empty: with four chords, the first
    // returns at 8 s.
    for (double t = 0; t < seconds; t += chordSeconds, index = (index + 1) % chords.size()) {
        for (int note : chords[index]) {
            const double f = midiFrequency(note);
            addSound(music.samples, t, std::min(chordSeconds, seconds - t), [f](double s) {
                // A 10 ms rise avoids a click at the start. After 2 s the decay has reached about
                // 0.26, where the chord stops.
                const double envelope = std::min(1.0, s / 0.01) * std::exp(-s / 1.5);
                double sum = 0;
                for (int partial = 1; partial <= 4; ++partial)
                    sum += std::sin(2 * kPi * f * partial * s) / partial;
                // The partials sum to at most 2.09, so a chord of four notes stays below 0.67.
                return 0.08 * envelope * sum;
            });
        }
    }
    return music;
}

MadeMusic progressionInKey(int tonic, bool minor, double seconds)
{
    // Tonic 0 is C, and 9 gives note 57, an A.
    const int root = 48 + tonic; // the tonic in the octave below middle C
    // Each chord: a bass note and a triad above it.
    const auto chord = [root](int degree, int third, int fifth) {
        const int r = root + degree;
        return std::vector<int>{r - 12, r, r + third, r + fifth};
    };
    // The chord on the fifth has a major third even in minor: for tonic 9 its triad is 64, 68, 71.
    if (minor)
        return chordProgression({chord(0, 3, 7), chord(5, 3, 7), chord(7, 4, 7), chord(0, 3, 7)}, seconds);
    return chordProgression({chord(0, 4, 7), chord(9, 3, 7), chord(5, 4, 7), chord(7, 4, 7)}, seconds);
}

MadeMusic tone(double frequency, double seconds, double amplitude)
{
    MadeMusic music;
    music.samples.assign(frameOf(seconds), 0.0f);
    addSound(music.samples, 0, seconds, [frequency, amplitude](double s) {
        double sum = 0;
        for (int partial = 1; partial <= 4; ++partial)
            sum += std::sin(2 * kPi * frequency * partial * s) / partial;
        // Halving keeps the four partials within about 1.05 times `amplitude`.
        return amplitude * 0.5 * sum;
    });
    return music;
}

MadeMusic silence(double seconds)
{
    MadeMusic music;
    music.samples.assign(frameOf(seconds), 0.0f);
    return music;
}

MadeMusic whiteNoise(double seconds, double amplitude)
{
    MadeMusic music;
    music.samples.assign(frameOf(seconds), 0.0f);
    Noise noise;
    for (float& s : music.samples)
        s = float(amplitude * noise());
    return music;
}

bool writeMusicFile(const QString& path, const MadeMusic& music)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const uint32_t dataBytes = uint32_t(music.samples.size() * sizeof(float));
    // Writes the bytes in the machine's own order, which has to be little-endian for WAV.
    const auto u32 = [&file](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&file](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + dataBytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(3); // IEEE float
    u16(1);
    u32(uint32_t(kMusicRate));
    u32(uint32_t(kMusicRate) * 4);
    u16(4);
    u16(32);
    file.write("data");
    u32(dataBytes);
    return file.write(reinterpret_cast<const char*>(music.samples.data()), dataBytes) == qint64(dataBytes);
}

} // namespace qvtest
