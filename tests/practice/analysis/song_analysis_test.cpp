// The analysis of generated music whose tempo, beats, key and tuning are known: click tracks and
// a drum pattern at four tempos, chord progressions in major and minor keys, a tone set sharp,
// and music without a beat.
#include "practice/analysis/QV_SongAnalyzer.h"
#include "support/music_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Music is made with known properties, analysed in one blocking call and compared with what it was
// made from. Here the single sample buffer serves as both channels, with the rate the music was
// made at, and a temporary may be passed since the analysis is over on return. Beat and onset
// times are matched through nearestDistance, with 20 ms as the limit.
QV_SongAnalysis analyse(const qvtest::MadeMusic& music)
{
    QV_AnalysisInput input;
    input.channels = {music.samples.data(), music.samples.data()};
    input.frames = music.samples.size();
    input.sampleRate = qvtest::kMusicRate;
    return analyseSong(input);
}

double nearestDistance(const std::vector<double>& times, double t)
{
    // An empty list gives this huge distance, so a check against 20 ms fails when nothing was
    // found.
    double best = 1e9;
    for (double x : times)
        best = std::min(best, std::fabs(x - t));
    return best;
}

// The kind "clicks" selects the click track; any other text selects the drum pattern.
struct BeatCase {
    const char* kind;
    double bpm;
};

class TempoOfMadeMusic : public ::testing::TestWithParam<BeatCase> {};

TEST_P(TempoOfMadeMusic, TempoWithinOneBpmAndEveryBeatWithin20ms)
{
    const BeatCase c = GetParam();
    const qvtest::MadeMusic music = std::string(c.kind) == "clicks" ? qvtest::clickTrack(c.bpm, 30)
                                                                    : qvtest::drumPattern(c.bpm, 30);
    const QV_SongAnalysis analysis = analyse(music);
    ASSERT_TRUE(analysis.tempoFound);
    EXPECT_NEAR(analysis.beatsPerMinute, c.bpm, 1.0);
    // This direction catches beats found where none were made. It would pass with beats missing,
    // or with none found at all, so the loop below checks the other way round.
    double worst = 0;
    for (double beat : analysis.beatSeconds)
        worst = std::max(worst, nearestDistance(music.beatSeconds, beat));
    EXPECT_LT(worst, 0.020) << "a beat was placed away from every made beat";
    // Every made beat but the first and the last is found.
    for (size_t i = 1; i + 1 < music.beatSeconds.size(); ++i)
        EXPECT_LT(nearestDistance(analysis.beatSeconds, music.beatSeconds[i]), 0.020) << "beat " << i << " missed";
}

// The test names join kind and tempo, as in "clicks92". The tempo is cut to a whole number, so
// adding 92.5 beside 92 would give two tests the same name.
INSTANTIATE_TEST_SUITE_P(ClicksAndDrums, TempoOfMadeMusic,
                         ::testing::Values(BeatCase{"clicks", 60}, BeatCase{"clicks", 92}, BeatCase{"clicks", 128},
                                           BeatCase{"clicks", 174}, BeatCase{"drums", 60}, BeatCase{"drums", 92},
                                           BeatCase{"drums", 128}, BeatCase{"drums", 174}),
                         [](const auto& info) { return std::string(info.param.kind) + std::to_string(int(info.param.bpm)); });

TEST(TempoOfMadeMusic, OnsetsFallOnTheClicks)
{
    const qvtest::MadeMusic music = qvtest::clickTrack(92, 20);
    const QV_SongAnalysis analysis = analyse(music);
    // The counts must match first: the loop below would accept an empty list, or two onsets on one
    // click.
    ASSERT_EQ(analysis.onsetSeconds.size(), music.beatSeconds.size());
    for (double onset : analysis.onsetSeconds)
        EXPECT_LT(nearestDistance(music.beatSeconds, onset), 0.020);
}

TEST(TempoOfMadeMusic, MusicWithoutAClearBeatHasNoTempo)
{
    // At 120 BPM a beat lasts 0.5 s, so three seconds hold about six beats and a tenth of a second
    // not even one interval. The case with no sound hands over zero frames.
    const struct {
        const char* name;
        qvtest::MadeMusic music;
    } cases[] = {
        {"silence", qvtest::silence(20)},
        {"three seconds of clicks", qvtest::clickTrack(120, 3)},
        {"a tenth of a second of clicks", qvtest::clickTrack(120, 0.1, 0)},
        {"no sound at all", qvtest::silence(0)},
        {"a steady tone", qvtest::tone(440, 20)},
        {"white noise", qvtest::whiteNoise(20)},
    };
    for (const auto& c : cases) {
        const QV_SongAnalysis analysis = analyse(c.music);
        EXPECT_FALSE(analysis.tempoFound) << c.name << " got " << analysis.beatsPerMinute << " BPM";
        EXPECT_TRUE(analysis.beatSeconds.empty()) << c.name;
    }
}

TEST(KeyOfMadeMusic, ChordProgressionsInMajorAndMinorKeys)
{
    // Tonics count semitones up from C: C major, A minor, D major, E minor, B flat major and F
    // sharp minor. The first two share the same scale notes, so telling them apart takes more than
    // knowing which notes occur.
    const struct {
        int tonic;
        bool minor;
    } keys[] = {{0, false}, {9, true}, {2, false}, {4, true}, {10, false}, {6, true}};
    for (const auto& key : keys) {
        const QV_SongAnalysis analysis = analyse(qvtest::progressionInKey(key.tonic, key.minor, 16));
        ASSERT_TRUE(analysis.keyFound) << key.tonic;
        EXPECT_EQ(analysis.keyTonic, key.tonic) << "minor " << key.minor;
        EXPECT_EQ(analysis.keyIsMinor, key.minor) << "tonic " << key.tonic;
        EXPECT_NEAR(analysis.tuningCents, 0, 2);
    }
}

TEST(TuningOfMadeMusic, ToneSetSharpOrFlat)
{
    for (double cents : {14.0, -31.0, 0.0}) {
        // Five semitones below A440 is an E at about 329.6 Hz; 14 cents sharp makes it about 332.3
        // Hz. The offset is thus measured from the nearest semitone, not from A itself.
        const QV_SongAnalysis analysis = analyse(qvtest::tone(440 * std::pow(2.0, -5.0 / 12) * std::pow(2.0, cents / 1200), 10));
        ASSERT_TRUE(analysis.tuningFound);
        EXPECT_NEAR(analysis.tuningCents, cents, 2.0);
    }
}

TEST(KeyOfMadeMusic, ProgressionPlayed14CentsSharpKeepsItsKey)
{
    qvtest::MadeMusic music = qvtest::progressionInKey(7, false, 16);
    // Resample by reading faster: every frequency rises by 14 cents.
    const double ratio = std::pow(2.0, 14.0 / 1200);
    qvtest::MadeMusic sharp;
    // Reading faster uses up the source sooner: 1000 samples give 991. This size keeps every read
    // position inside the source.
    sharp.samples.resize(size_t(double(music.samples.size()) / ratio));
    for (size_t i = 0; i < sharp.samples.size(); ++i) {
        // Linear interpolation between neighbours: i = 100 reads at about 100.81, so it takes 0.19
        // of sample 100 and 0.81 of sample 101.
        const double x = double(i) * ratio;
        const size_t j = size_t(x);
        const double f = x - double(j);
        sharp.samples[i] = float(music.samples[j] * (1 - f) + (j + 1 < music.samples.size() ? music.samples[j + 1] : 0) * f);
    }
    const QV_SongAnalysis analysis = analyse(sharp);
    EXPECT_NEAR(analysis.tuningCents, 14, 2);
    // 14 cents is well under the 50 that lie halfway to the next semitone, so the tonic is still
    // G.
    EXPECT_EQ(analysis.keyTonic, 7);
    EXPECT_FALSE(analysis.keyIsMinor);
}

} // namespace
