// The waveform of a song in memory: peaks where the music is and none where it is silent, at
// every zoom level, computed on the pool from the decoded samples.
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_WaveformBuilder.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A 440 Hz tone at half scale for the first 2 s of a 4 s file, then silence.
class WaveformOfAToneThenSilence : public ::testing::Test {
protected:
    // Leaves the decoded song in the shared engine's store, which the tests hand to a builder. If
    // an assertion fails here, googletest skips the test body but still runs TearDown().
    void SetUp() override
    {
        qvtest::ToneFile tone;
        tone.kind = qvtest::AudioFileKind::Flac;
        tone.seconds = 4.0;
        tone.silentFrom = 2.0;
        path = dir.filePath(QStringLiteral("half.flac"));
        ASSERT_EQ(qvtest::writeToneFile(path, tone), QString());
        ASSERT_EQ(QV_AudioEngine::shared().loadFileIntoBuffers(path), QVStatus::noErr);
        // The tests start a builder at once, so no decode may still be filling the store.
        ASSERT_FALSE(QV_AudioEngine::shared().isDecoding());
    }
    // The engine outlives the test, so the samples are released by hand. The builders are locals
    // of the test bodies and are gone by now.
    void TearDown() override { QV_AudioEngine::shared().releaseBuffers(); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(WaveformOfAToneThenSilence, ShowsPeaksWhereTheToneIsAndNoneAfterAtEveryZoom)
{
    QV_WaveformBuilder builder;
    // Connected before start(), so that the signal cannot be missed.
    QSignalSpy ready(&builder, &QV_WaveformBuilder::waveformReady);
    builder.start(QV_AudioEngine::shared().store());
    EXPECT_EQ(builder.waveform(), nullptr) << "start() returns before the work is done";
    ASSERT_TRUE(ready.wait(5000));
    const std::shared_ptr<const QV_Waveform> waveform = builder.waveform();
    ASSERT_TRUE(waveform);
    EXPECT_EQ(waveform->frames(), 4u * 44100u);

    const double half = 0.5 * QV_Waveform::kFullScale;
    for (const int columns : {100, 1000, 8000}) {
        std::vector<QV_Peak> peaks;
        // The step is in frames per column and need not be whole: 176400 frames give 1764, 176.4
        // and 22.05 for the three widths.
        waveform->columns(0, double(waveform->frames()) / columns, columns, peaks);
        ASSERT_EQ(peaks.size(), size_t(columns));
        for (int c = 0; c < columns; ++c) {
            // The time at the column's middle: column 0 of 100 is 0.02 s. Columns within 0.05 s of
            // the tone's end go unchecked, as one there may take in both tone and silence.
            const double seconds = 4.0 * (c + 0.5) / columns;
            SCOPED_TRACE(testing::Message() << columns << " columns, column " << c);
            if (seconds < 1.95) {
                // At 8000 columns a column is about 22 frames, less than the 100 or so of one 440
                // Hz period. Both extremes show up in each column only if its peak is taken over
                // more frames than its own.
                EXPECT_NEAR(peaks[size_t(c)].high, half, 0.02 * half);
                EXPECT_NEAR(peaks[size_t(c)].low, -half, 0.02 * half);
            } else if (seconds > 2.05) {
                EXPECT_TRUE(peaks[size_t(c)].isSilent());
            }
        }
    }
}

TEST_F(WaveformOfAToneThenSilence, TheBuildersResultIsTheSameAsTheImmediateOne)
{
    QV_WaveformBuilder builder;
    QSignalSpy ready(&builder, &QV_WaveformBuilder::waveformReady);
    builder.start(QV_AudioEngine::shared().store());
    ASSERT_TRUE(ready.wait(5000));
    const QV_Waveform now = QV_WaveformBuilder::computeNow(QV_AudioEngine::shared().store());
    // Must match first, since the loop below uses this count to index the builder's levels too.
    ASSERT_EQ(now.levelCount(), builder.waveform()->levelCount());
    for (int level = 0; level < now.levelCount(); ++level)
        for (size_t i = 0; i < now.level(level).size(); ++i) {
            ASSERT_EQ(now.level(level)[i].low, builder.waveform()->level(level)[i].low);
            ASSERT_EQ(now.level(level)[i].high, builder.waveform()->level(level)[i].high);
        }
}

TEST_F(WaveformOfAToneThenSilence, ACancelledComputationNeverReports)
{
    QV_WaveformBuilder builder;
    QSignalSpy ready(&builder, &QV_WaveformBuilder::waveformReady);
    builder.start(QV_AudioEngine::shared().store());
    builder.cancel();
    EXPECT_FALSE(builder.isRunning()) << "after cancel() nothing reads the store";
    // The wait runs the event loop, so a signal already queued when cancel() was called would
    // arrive here. Success means that the full 300 ms pass.
    EXPECT_FALSE(ready.wait(300));
    EXPECT_EQ(builder.waveform(), nullptr);
}

// Peaks over odd ranges are exact to the finest peak, whichever level answers them.
TEST(Waveform, PeakOverARangeFindsASingleLoudFrameAtAnyLevel)
{
    const uint64_t frames = 10'000'000;
    // Rounded up, so that frames left over at the end get a peak of their own.
    std::vector<QV_Peak> finest(size_t((frames + QV_Waveform::kFinestFrames - 1) / QV_Waveform::kFinestFrames));
    const uint64_t loud = 7'654'321;
    finest[size_t(loud / QV_Waveform::kFinestFrames)] = {-100, 30000};
    const QV_Waveform waveform(std::move(finest), frames, 44100);
    EXPECT_EQ(waveform.peakOver(loud - 3, loud + 1).high, 30000);
    EXPECT_EQ(waveform.peakOver(0, frames).high, 30000);
    // Ends 654321 frames before the loud one. A coarse peak reaching beyond the range's end would
    // wrongly bring in 30000.
    EXPECT_EQ(waveform.peakOver(1'000'000, 7'000'000).high, 0);
    // Starts 1000 frames on to get clear of the finest peak that holds the loud frame; a start
    // inside that peak would still read 30000.
    EXPECT_EQ(waveform.peakOver(loud + 1000, frames).high, 0);
    EXPECT_TRUE(waveform.peakOver(frames, frames + 100).isSilent()) << "past the end";
    // The limit is 800000 bytes: a hundredth of the 80 MB that the song takes as two channels of
    // floats.
    EXPECT_LT(waveform.memoryBytes(), frames * 2 * sizeof(float) / 100);
}

} // namespace

// A song of a minute or more plays while it decodes; its waveform waits for the decode's end and
// runs on the pool, so the first sound comes as soon as the song is loaded.
TEST(WaveformAtLoad, TheFirstSoundComesBeforeTheWaveform)
{
    qvtest::TempHome home;
    QTemporaryDir dir;
    qvtest::ToneFile tone;
    tone.kind = qvtest::AudioFileKind::Flac;
    tone.seconds = 90.0;
    const QString path = dir.filePath("long.flac");
    ASSERT_EQ(qvtest::writeToneFile(path, tone), QString());
    qvtest::PracticeHarness harness(home.programFolder());
    QSignalSpy waveform(harness.practice, &QV_PracticeController::waveformChanged);
    // Loads through the controller because the harness's load() waits for the decode and the
    // waveform, which would hide the order tested here.
    ASSERT_EQ(harness.controller->loadTrackObject(qvtest::practiceTrack(path), true), QVStatus::noErr);
    EXPECT_EQ(harness.practice->waveform(), nullptr) << "nothing of the waveform before the song plays";
    // Eight pulls of 512 frames, about 93 ms of sound at 44100 frames a second.
    const std::vector<float> first = harness.render(4096);
    float loudest = 0;
    for (float sample : first)
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.2f) << "the song sounds at once";
    ASSERT_TRUE(qvtest::eventually([&] { return harness.practice->waveform() != nullptr; }, 20000));
    // Compared only once the waveform is there: it waits for the decode's end, so the engine's
    // total is final by then.
    EXPECT_EQ(harness.practice->waveform()->frames(), QV_AudioEngine::shared().totalFrames());
}
