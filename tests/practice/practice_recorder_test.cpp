// The practice journal written from real playback into a journal file on disk: a stretch from
// play to pause with its song, saved loop, repeats, time and speed range; a new stretch when the
// loop practised changes (counted from the change) and when another song comes while playing;
// the end of the last song ends it; nothing for a stray press of play. What was written is read back by a second journal on the same file, as a start again would.
#include "practice/QV_PracticeRecorder.h"
#include "practice/journal/QV_PracticeJournal.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"

#include <QElapsedTimer>

namespace {

constexpr double kRate = 44100;

QString writeSong(const QTemporaryDir& dir, const QString& name, double hz, double seconds)
{
    qvtest::ToneFile tone;
    tone.seconds = seconds;
    tone.frequencies = {hz};
    const QString path = dir.filePath(name);
    EXPECT_EQ(qvtest::writeToneFile(path, tone), QString());
    return path;
}

// Plays on for `seconds` of wall time, pulling the chain as the sound server would.
void playFor(qvtest::PracticeHarness& harness, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        harness.render(4410);
        QTest::qWait(20);
    }
}

QVector<QV_PracticeStretch> readBack(const QString& path)
{
    QV_PracticeJournal journal(path);
    QSignalSpy opened(&journal, &QV_PracticeJournal::opened);
    journal.open();
    EXPECT_TRUE(opened.wait(5000));
    return journal.stretches();
}

TEST(PracticeRecorder, PlayingWritesStretchesOfSongLoopTimeRepeatsAndSpeed)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString first = writeSong(songs, "first.wav", 440, 4), second = writeSong(songs, "second.wav", 550, 30);
    const QString journalPath = home.programFolder() + "/Journal.sqlite";
    QString firstKey, secondKey;
    {
        qvtest::PracticeHarness harness(home.programFolder());
        QV_PracticeJournal journal(journalPath);
        journal.open();
        QV_PracticeRecorder recorder(harness.practice, &journal);
        ASSERT_EQ(harness.load(qvtest::practiceTrack(first)), QVStatus::noErr);
        firstKey = harness.practice->fingerprint();
        ASSERT_TRUE(harness.practice->setLoopFrames(22050, 44100)); // half a second
        ASSERT_EQ(harness.practice->saveCurrentLoop("Verse"), 0);

        harness.controller->setPlaying(true);
        playFor(harness, 0.5);
        harness.controller->setPlaying(false); // a stray press of play: not kept
        EXPECT_FALSE(recorder.isRecording());

        harness.controller->setPlaying(true);
        harness.controller->setPlaybackSpeedPct(90);
        playFor(harness, 2.2); // about four wraps of the loop at 90 %
        harness.controller->setPlaybackSpeedPct(95);
        harness.controller->setPlaying(false);

        harness.controller->setPlaying(true);
        ASSERT_TRUE(harness.practice->setLoopFrames(44100, 88200)); // a loop not saved
        playFor(harness, 2.2 + QV_PracticeRecorder::kLoopSettleMs / 1000.0);

        ASSERT_EQ(harness.controller->loadTrackObject(qvtest::practiceTrack(second)), QVStatus::noErr);
        EXPECT_TRUE(recorder.isRecording()) << "the player plays on into the new song";
        ASSERT_TRUE(qvtest::eventually([&] { return !harness.practice->fingerprint().isEmpty(); }));
        secondKey = harness.practice->fingerprint();
        playFor(harness, 2.2);
        EXPECT_TRUE(recorder.isRecording());
        // The song plays to its end (the last of the list): the player stays playing, silent.
        harness.controller->seekToFrame(harness.practice->totalFrames() - uint64_t(0.5 * kRate));
        harness.render(size_t(kRate));
        ASSERT_TRUE(qvtest::eventually([&] { return !recorder.isRecording(); }));
        EXPECT_TRUE(harness.controller->isPlaying());
    }

    const QVector<QV_PracticeStretch> stretches = readBack(journalPath);
    ASSERT_EQ(stretches.size(), 3) << "the stray press and the moment before the loop changed are not kept";
    const QV_PracticeStretch& verse = stretches[0];
    EXPECT_EQ(verse.songKey, firstKey);
    EXPECT_EQ(verse.songTitle, "Song");
    EXPECT_EQ(verse.loopName, "Verse");
    EXPECT_NEAR(verse.seconds, 2.2, 0.5);
    EXPECT_GE(verse.repeats, 3);
    EXPECT_FLOAT_EQ(verse.speedFromPercent, 90);
    EXPECT_FLOAT_EQ(verse.speedToPercent, 100);

    EXPECT_EQ(stretches[1].songKey, firstKey);
    EXPECT_EQ(stretches[1].loopName, "0:01.000–0:02.000");
    EXPECT_NEAR(stretches[1].seconds, 2.2 + QV_PracticeRecorder::kLoopSettleMs / 1000.0, 0.5)
        << "from the change of the loop on, its settling included";
    EXPECT_EQ(stretches[2].songKey, secondKey);
    EXPECT_EQ(stretches[2].loopName, "") << "the whole song";
    EXPECT_EQ(stretches[2].repeats, 0);
    for (int i = 1; i < stretches.size(); ++i)
        EXPECT_GE(stretches[i].startedAt, stretches[i - 1].startedAt.addMSecs(qint64(stretches[i - 1].seconds * 1000) - 50));
}

} // namespace
