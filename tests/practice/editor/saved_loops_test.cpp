// Saved loops through the panel: save two, quit, start again, recall the second by its key, with
// Loops.plist read after each step.
#include "platform/plist/QV_PropertyList.h"
#include "practice/practice_harness.h"
#include "practice/QV_SongFingerprint.h"
#include "support/audio_fixtures.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Loops are saved through the panel or put straight into the store, then recalled and compared
// with the engine and with Loops.plist on disk. The harness reads and writes inside the temporary
// home, so a second harness on the same folder stands for a restarted program. The song file is
// written once per test and loaded again by that second harness, which finds the loops by the
// song's fingerprint. A harness has to be destroyed, or told the app is terminating, before the
// file is read for its last changes.
class SavedLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::ToneFile tone;
        tone.seconds = 8.0;
        song = songs.filePath("song.wav");
        ASSERT_EQ(qvtest::writeToneFile(song, tone), QString());
    }
    // Reads the file afresh on each call. A missing or unreadable file gives an empty map, so a
    // caller can poll before the first save has happened.
    QVariantMap loopsFile() const
    {
        return QV_PropertyList::readDictionary(home.programFolder() + "/Loops.plist").value_or(QVariantMap());
    }
    QVariantList loopsOfSong(const QString& fingerprint) const { return loopsFile().value(fingerprint).toList(); }

    qvtest::TempHome home;
    QTemporaryDir songs;
    QString song;
};

TEST_F(SavedLoops, TwoSavedLoopsSurviveARestartAndTheSecondComesBackByItsKey)
{
    // Declared outside the inner block because the file is still looked up by it after the first
    // harness is gone.
    QString fingerprint;
    {
        qvtest::PracticeHarness first(home.programFolder());
        ASSERT_EQ(first.load(qvtest::practiceTrack(song)), QVStatus::noErr);
        fingerprint = first.practice->fingerprint();
        ASSERT_EQ(fingerprint.size(), 16);

        ASSERT_TRUE(first.practice->setLoopFrames(44100, 88200));
        QTest::mouseClick(first.panel->saveButton(), Qt::LeftButton);
        EXPECT_EQ(first.panel->savedLoopsList()->count(), 1);
        // The write comes a little after the click, so the file is polled for up to three seconds
        // while events keep running.
        QTRY_COMPARE_WITH_TIMEOUT(loopsOfSong(fingerprint).size(), 1, 3000); // saved soon, unasked
        EXPECT_EQ(loopsOfSong(fingerprint)[0].toMap().value("name").toString(), "Loop 1");
        EXPECT_EQ(loopsOfSong(fingerprint)[0].toMap().value("start").toDouble(), 1.0);

        ASSERT_TRUE(first.practice->setLoopFrames(132300, 220500));
        first.practice->setLeadInSeconds(1.5);
        first.controller->setPlaybackSpeedPct(80.0f);
        // Ticked before the save, so the record takes the current speed and pitch with it.
        first.panel->withSpeedAndPitchBox()->setChecked(true);
        QTest::mouseClick(first.panel->saveButton(), Qt::LeftButton);
        EXPECT_EQ(first.panel->savedLoopsList()->count(), 2);
        EXPECT_EQ(first.panel->savedLoopsList()->item(1)->text(), "Loop 2");
    } // the quit: both files written
    // Read after the block has closed, because destroying the harness is what writes the second
    // loop without waiting.
    const QVariantList saved = loopsOfSong(fingerprint);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].toMap(), (QVariantMap{{"name", "Loop 2"}, {"start", 3.0}, {"end", 5.0}, {"leadIn", 1.5},
                                             {"gap", 0.0}, {"speed", 80.0}, {"pitch", 0.0}}));

    qvtest::PracticeHarness again(home.programFolder());
    ASSERT_EQ(again.load(qvtest::practiceTrack(song)), QVStatus::noErr);
    ASSERT_EQ(again.panel->savedLoopsList()->count(), 2);
    EXPECT_EQ(again.panel->savedLoopsList()->item(0)->text(), "Loop 1");
    again.window->activateWindow();
    // The digit counts from one: key 2 recalls the loop at index 1.
    QTest::keyClick(again.window.get(), Qt::Key_2);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    EXPECT_TRUE(engine.isLooping());
    EXPECT_EQ(engine.loopStartFrame(), 132300u);
    EXPECT_EQ(engine.loopEndFrame(), 220500u);
    EXPECT_EQ(engine.loopLeadInFrames(), 66150u);
    EXPECT_FLOAT_EQ(again.controller->playbackSpeedPct(), 80.0f);
    // The loop starts at 132300 and the lead-in is 1.5 × 44100 = 66150 frames, so play is placed
    // at frame 66150.
    EXPECT_EQ(engine.currentFrame(), 132300u - 66150u) << "the repeat starts with its lead-in";
    EXPECT_EQ(loopsOfSong(fingerprint), saved) << "a recall changes nothing in the file";

    // Rename, reorder, delete, each written back.
    again.practice->renameLoop(1, "Bridge");
    // The second loop becomes Bridge and moves to the front, which pushes Loop 1 to index 1.
    // Removing index 1 therefore deletes Loop 1 and leaves Bridge.
    again.practice->moveLoop(1, 0);
    EXPECT_EQ(again.panel->savedLoopsList()->item(0)->text(), "Bridge");
    again.practice->removeLoop(1);
    again.practice->appWillTerminate();
    const QVariantList left = loopsOfSong(fingerprint);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].toMap().value("name").toString(), "Bridge");
}

TEST_F(SavedLoops, ALoopLongerThanTheSongIsClampedWhenRecalled)
{
    qvtest::PracticeHarness harness(home.programFolder());
    ASSERT_EQ(harness.load(qvtest::practiceTrack(song)), QVStatus::noErr);
    QV_SavedLoop past;
    past.name = "Too long";
    past.start = 6.0;
    past.end = 99.0;
    QV_SavedLoop beyond;
    beyond.start = 50.0;
    beyond.end = 60.0;
    // Put into the store directly, because the times lie outside the eight-second song. The first
    // begins inside it, at 6 s, and can be cut to its end; the second begins at 50 s.
    harness.practice->loopStore().setLoopsForFingerprint({past, beyond}, harness.practice->fingerprint());
    ASSERT_TRUE(harness.practice->recallLoop(0));
    EXPECT_EQ(QV_AudioEngine::shared().loopEndFrame(), QV_AudioEngine::shared().totalFrames());
    EXPECT_FALSE(harness.practice->recallLoop(1)) << "wholly past the end: nothing to loop";
    EXPECT_EQ(harness.practice->savedLoops().size(), 2) << "but it is kept";
}

} // namespace
