// The analysis of a loaded song off the main thread: worked out once and cached, read from the
// cache the next time; a broken cache file is set aside with a message and the song analysed
// afresh.
#include "practice/analysis/QV_SongAnalysisRunner.h"
#include "support/music_signals.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The arguments of one finished signal. After a timeout the defaults stay, so the caller's checks
// run on an empty analysis.
struct AnalysisRun {
    QV_SongAnalysis analysis;
    bool fromCache = false;
    QString message;
};

// Makes the runner's asynchronous work look like a plain call: it starts the analysis, runs the
// event loop until the signal comes or 20 seconds pass, then unpacks the arguments.
AnalysisRun analyseWith(QV_SongAnalysisRunner& runner, const QString& key, const qvtest::MadeMusic& music)
{
    QV_AnalysisInput input;
    // Both channels point at the same samples, owned by music, which stays alive through the wait
    // below. The sample rate is left at its default.
    input.channels = {music.samples.data(), music.samples.data()};
    input.frames = music.samples.size();
    // Connected before the analysis starts, so the signal cannot be missed.
    QSignalSpy finished(&runner, &QV_SongAnalysisRunner::finished);
    runner.analyse(key, input);
    EXPECT_TRUE(finished.wait(20000));
    AnalysisRun run;
    // EXPECT_TRUE does not stop the function, and first() must not be called on an empty list.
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
    // Exact equality: the beat times must come through the cache file without losing digits.
    EXPECT_EQ(second.analysis.beatSeconds, first.analysis.beatSeconds);
    EXPECT_TRUE(second.message.isEmpty());
}

TEST(SongAnalysisRunner, ABrokenCacheFileIsSetAsideAndTheSongAnalysedAfresh)
{
    QTemporaryDir dir;
    // Made by hand because the broken file has to be there before the runner looks for it.
    QDir().mkpath(dir.path() + "/Analysis");
    {
        QFile broken(dir.path() + "/Analysis/abc123.json");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The text stops in the middle of a literal, as after an interrupted write. The enclosing
        // scope closes the file, so the bytes are on disk before the runner reads them.
        broken.write("{\"version\": 1, \"tempo\": {\"found\": tr");
    }
    QV_SongAnalysisRunner runner(dir.path() + "/Analysis");
    const AnalysisRun run = analyseWith(runner, "abc123", qvtest::clickTrack(92, 12));
    EXPECT_FALSE(run.fromCache);
    EXPECT_FALSE(run.message.isEmpty()) << "the user is told";
    EXPECT_NEAR(run.analysis.beatsPerMinute, 92, 1);
    EXPECT_TRUE(QFile::exists(dir.path() + "/Analysis/abc123.json.corrupt"));
    // Read through a separate cache object, which shows that the new result reached the disk under
    // the original key.
    EXPECT_TRUE(QV_AnalysisCache(dir.path() + "/Analysis").read("abc123").has_value()) << "the fresh analysis is kept";
}

} // namespace
