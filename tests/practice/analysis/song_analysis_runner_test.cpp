// The analysis of a loaded song off the main thread: worked out once and cached, read from the
// cache the next time; a broken cache file is set aside with a message and the song analysed
// afresh; a cancelled analysis (another song, the quit) stops where it is and leaves nothing.
#include "practice/analysis/QV_SongAnalysisRunner.h"
#include "practice/analysis/QV_SongAnalyzer.h"
#include "support/music_signals.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests start a run on made clicks and check what the runner's finished signal carries and
// what it leaves in a temporary folder. analyseWith makes one such run and unpacks the signal into
// an AnalysisRun, whose defaults stand if the signal never comes. The last test calls analyseSong
// directly, without a runner.
struct AnalysisRun {
    QV_SongAnalysis analysis;
    bool fromCache = false;
    QString message;
};

// Both channels point at the one sample buffer and nothing is copied here, so the music must stay
// alive while the input is in use. The sample rate keeps its default.
QV_AnalysisInput inputOf(const qvtest::MadeMusic& music)
{
    QV_AnalysisInput input;
    input.channels = {music.samples.data(), music.samples.data()};
    input.frames = music.samples.size();
    return input;
}

AnalysisRun analyseWith(QV_SongAnalysisRunner& runner, const QString& key, const qvtest::MadeMusic& music)
{
    const QV_AnalysisInput input = inputOf(music);
    // Connected before the run starts, so no signal is missed. The wait counts only signals that
    // come while it runs: one emitted inside analyse would be recorded, yet the wait would time
    // out.
    QSignalSpy finished(&runner, &QV_SongAnalysisRunner::finished);
    runner.analyse(key, input);
    EXPECT_TRUE(finished.wait(20000));
    AnalysisRun run;
    if (finished.isEmpty())
        return run;
    run.analysis = finished.first().at(1).value<QV_SongAnalysis>();
    run.fromCache = finished.first().at(2).toBool();
    run.message = finished.first().at(3).toString();
    return run;
}

TEST(SongAnalysisRunner, AnalysedOnceThenReadFromTheCache)
{
    QTemporaryDir dir;
    const qvtest::MadeMusic music = qvtest::clickTrack(128, 12);
    QV_SongAnalysisRunner runner(dir.path() + "/Analysis");
    const AnalysisRun first = analyseWith(runner, "abc123", music);
    EXPECT_FALSE(first.fromCache);
    ASSERT_TRUE(first.analysis.tempoFound);
    EXPECT_NEAR(first.analysis.beatsPerMinute, 128, 1);
    const AnalysisRun second = analyseWith(runner, "abc123", music);
    EXPECT_TRUE(second.fromCache);
    // Exact equality of doubles: the cache has to give back the beat times without rounding.
    EXPECT_EQ(second.analysis.beatSeconds, first.analysis.beatSeconds);
    EXPECT_TRUE(second.message.isEmpty());
}

TEST(SongAnalysisRunner, ABrokenCacheFileIsSetAsideAndTheSongAnalysedAfresh)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Analysis");
    {
        // The inner scope closes the file, so the cut-off JSON is on disk before the runner looks
        // for it.
        QFile broken(dir.path() + "/Analysis/abc123.json");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{\"version\": 1, \"tempo\": {\"found\": tr");
    }
    QV_SongAnalysisRunner runner(dir.path() + "/Analysis");
    const AnalysisRun run = analyseWith(runner, "abc123", qvtest::clickTrack(92, 12));
    EXPECT_FALSE(run.fromCache);
    EXPECT_FALSE(run.message.isEmpty()) << "the user is told";
    EXPECT_NEAR(run.analysis.beatsPerMinute, 92, 1);
    EXPECT_TRUE(QFile::exists(dir.path() + "/Analysis/abc123.json.corrupt"));
    EXPECT_TRUE(QV_AnalysisCache(dir.path() + "/Analysis").read("abc123").has_value()) << "the fresh analysis is kept";
}

TEST(SongAnalysisRunner, ACancelledAnalysisStopsAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    // Declared before the runner, so the samples it points into outlive it.
    const qvtest::MadeMusic longSong = qvtest::clickTrack(128, 180);
    QV_SongAnalysisRunner runner(dir.path() + "/Analysis");
    QSignalSpy finished(&runner, &QV_SongAnalysisRunner::finished);
    runner.analyse("long", inputOf(longSong));
    runner.cancel(); // another song comes
    // Runs the event loop, so a signal queued by the cancelled run would reach the spy; a plain
    // sleep would hide it.
    QTest::qWait(100);
    EXPECT_TRUE(finished.isEmpty()) << "nothing told of a cancelled run";
    EXPECT_FALSE(QFile::exists(dir.path() + "/Analysis/long.json")) << "nor kept";

    // The same runner again: a late result of the first song would show 128 here, not 92.
    const AnalysisRun next = analyseWith(runner, "next", qvtest::clickTrack(92, 12));
    EXPECT_NEAR(next.analysis.beatsPerMinute, 92, 1) << "the next song is analysed as ever";
}

TEST(SongAnalysis, AStoppedAnalysisFindsNothing)
{
    const qvtest::MadeMusic music = qvtest::clickTrack(128, 12);
    // Set before the analysis begins. The same clicks give a tempo in the first test, so finding
    // none here comes from the flag.
    std::atomic<bool> stop{true};
    QV_AnalysisInput input = inputOf(music);
    input.stop = &stop;
    const QV_SongAnalysis analysis = analyseSong(input);
    EXPECT_FALSE(analysis.tempoFound);
    EXPECT_TRUE(analysis.onsetSeconds.empty());
    EXPECT_FALSE(analysis.keyFound);
    EXPECT_FALSE(analysis.tuningFound);
}

} // namespace
