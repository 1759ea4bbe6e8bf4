// The play queue with the real playback controller (its chain on an offline output) loading
// real tone files, and records whose files are missing where a load must fail.
#include "queue/QV_QueueController.h"

#include "audio/QV_AudioController.h"
#include "transport/QV_TransportView.h"
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "support/offline_output.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace qvtest;

namespace {

class QueueTest : public ::testing::Test {
protected:
    TempHome home;
    QV_SettingsController settings;
    std::unique_ptr<QV_AudioController> audio;
    QV_QueueController queue;
    QLabel errorField;

    void SetUp() override
    {
        qvtest::useOfflineOutput();
        settings.setup();
        audio = std::make_unique<QV_AudioController>();
        audio->setSettings(&settings);
        audio->completeSetup();
        queue.setAudio(audio.get());
        queue.setErrorField(&errorField);
        queue.completeSetup();
    }

    // Records titled "0", "1", ...; those in `failing` name files that do not exist.
    QList<QV_Track> records(int count, QSet<int> failing = {})
    {
        QList<QV_Track> list;
        for (int i = 0; i < count; ++i) {
            const QString path = home.home() + QString("/song%1.wav").arg(i);
            if (!failing.contains(i)) {
                ToneFile spec;
                spec.seconds = 0.05;
                EXPECT_EQ(writeToneFile(path, spec), "");
            }
            QV_Track t = QV_TrackRecord::create();
            t->setFileURL(QUrl::fromLocalFile(path));
            t->setTitle(QString::number(i));
            t->setArtist("");
            t->setAlbum("");
            t->setInode(failing.contains(i) ? QV_TrackRecord::placeholderInode : QString("inode%1").arg(i));
            t->setOrder(i + 1);
            t->setHasSettings(false);
            t->setIsPlaying(false);
            list << t;
        }
        return list;
    }

    // What the track list does when the user starts a row.
    void start(const QList<QV_Track>& list, int row, const QString& listID = "L")
    {
        queue.playTrack(list[row]);
        queue.setPlayQueueWithListID(list, listID);
    }

    QString current() const { return audio->currentTrack() ? audio->currentTrack()->title() : "none"; }
};

TEST_F(QueueTest, NextAndPreviousWalkThePositionsAndRunOut)
{
    const QList<QV_Track> list = records(5);
    start(list, 2);
    ASSERT_EQ(current(), "2");
    EXPECT_EQ(queue.currentIndex(), 2u);
    EXPECT_TRUE(audio->isRunning()); // a chosen song always plays

    queue.playNextTrack();
    EXPECT_EQ(current(), "3");
    queue.playNextTrack();
    EXPECT_EQ(current(), "4");
    EXPECT_EQ(queue.currentIndex(), 4u);

    // Past the last row: the player is emptied and the position stands one past the end.
    queue.playNextTrack();
    EXPECT_EQ(current(), "none");
    EXPECT_EQ(queue.currentIndex(), 5u);
    queue.playNextTrack();
    EXPECT_EQ(current(), "none");
    EXPECT_EQ(queue.currentIndex(), 5u);

    ASSERT_TRUE(queue.canPlayPreviousTrack());
    queue.playPreviousTrack();
    EXPECT_EQ(current(), "4");
    EXPECT_EQ(queue.currentIndex(), 4u);
    EXPECT_EQ(errorField.text(), "");
}

TEST_F(QueueTest, NoPreviousAtTheFirstRow)
{
    const QList<QV_Track> list = records(3);
    start(list, 0);
    EXPECT_FALSE(queue.canPlayPreviousTrack());
}

TEST_F(QueueTest, SongsThatFailAreSkippedAndReported)
{
    const QList<QV_Track> list = records(5, {2, 3});
    start(list, 1);
    queue.playNextTrack();
    EXPECT_EQ(current(), "4");
    EXPECT_EQ(queue.currentIndex(), 4u);
    // The report names the last song that failed, with the loader's status.
    EXPECT_TRUE(errorField.text().startsWith("Error loading '3' (")) << errorField.text().toStdString();
    EXPECT_TRUE(errorField.text().endsWith("(-43): the file is missing")) << errorField.text().toStdString();

    // Going back skips them too, down to row 1.
    queue.playPreviousTrack();
    EXPECT_EQ(current(), "1");
    EXPECT_TRUE(errorField.text().startsWith("Error loading '2' ("));
}

TEST_F(QueueTest, LastRowFailingEmptiesThePlayer)
{
    const QList<QV_Track> list = records(3, {2});
    start(list, 1);
    queue.playNextTrack();
    EXPECT_EQ(current(), "none");
    EXPECT_TRUE(errorField.text().startsWith("Error loading '2' ("));
    EXPECT_EQ(queue.currentIndex(), 3u);
}

TEST_F(QueueTest, StartingASongThatFailsReportsItAndKeepsThePosition)
{
    const QList<QV_Track> list = records(4, {3});
    start(list, 1);
    errorField.setText("");
    start(list, 3, "M");
    EXPECT_EQ(current(), "none");
    EXPECT_TRUE(errorField.text().startsWith("Error loading '3' ("));
    EXPECT_EQ(queue.queuedListID(), "M");
    EXPECT_EQ(queue.arrangedObjects(), list);
    EXPECT_EQ(queue.currentIndex(), 1u);

    // The next start clears the report.
    start(list, 0);
    EXPECT_EQ(errorField.text(), "");
}

TEST_F(QueueTest, ShuffleKeepsTheStartedSongFirstAndEveryRecordOnce)
{
    queue.setIsShuffling(true);
    const QList<QV_Track> list = records(10);
    start(list, 6);
    const QList<QV_Track> rows = queue.arrangedObjects();
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0], list[6]);
    EXPECT_EQ(QSet<QV_Track>(rows.begin(), rows.end()), QSet<QV_Track>(list.begin(), list.end()));
    EXPECT_EQ(queue.currentIndex(), 0u);
    EXPECT_FALSE(queue.canPlayPreviousTrack());

    // Turning shuffle off: the list's order again, the position at the song's row there.
    queue.setIsShuffling(false);
    queue.shuffleButtonPressed();
    EXPECT_EQ(queue.arrangedObjects(), list);
    EXPECT_EQ(queue.currentIndex(), 6u);
    queue.playNextTrack();
    EXPECT_EQ(current(), "7");
}

TEST_F(QueueTest, FindsTheCurrentSongInARebuiltListByItsFileAndPlaceNotItsMarks)
{
    const QList<QV_Track> list = records(4);
    start(list, 1);
    list[1]->setIsPlaying(true);

    // The same list built again and re-sorted (last first): new records, whose marks and display
    // fields differ from the playing one's (its settings were saved, its tags re-read).
    QList<QV_Track> rebuilt = records(4);
    std::reverse(rebuilt.begin(), rebuilt.end());
    rebuilt[2]->setHasSettings(true);
    rebuilt[2]->setTitle("1 (tags re-read)");
    queue.setPlayQueueWithListID(rebuilt, "L");
    EXPECT_EQ(queue.currentIndex(), 2u);
    queue.playNextTrack();
    EXPECT_EQ(current(), "0") << "the song after the playing one in the new order";

    // Shuffle keeps the position on the playing song, moved to the first row.
    start(list, 1);
    queue.setPlayQueueWithListID(rebuilt, "L");
    queue.setIsShuffling(true);
    queue.shuffleButtonPressed();
    EXPECT_EQ(queue.currentIndex(), 0u);
    EXPECT_EQ(queue.arrangedObjects().first(), rebuilt[2]);
}

TEST_F(QueueTest, TheSameFileListedTwiceIsToldApartByItsPlace)
{
    // Rows 0 and 2 are the same file; the first of them plays.
    auto listWithRepeat = [&] {
        QList<QV_Track> list = records(3);
        list[2]->setFileURL(*list[0]->fileURL());
        list[2]->setInode(list[0]->inode());
        return list;
    };
    const QList<QV_Track> list = listWithRepeat();
    start(list, 0);
    // Rebuilt, re-sorted last first, both rows of the file now marked as having settings.
    QList<QV_Track> rebuilt = listWithRepeat();
    std::reverse(rebuilt.begin(), rebuilt.end());
    rebuilt[0]->setHasSettings(true);
    rebuilt[2]->setHasSettings(true);
    queue.setPlayQueueWithListID(rebuilt, "L");
    EXPECT_EQ(queue.currentIndex(), 2u);

    // A list where the file moved to another place still finds it by its file.
    QList<QV_Track> grown = records(4);
    grown[3]->setFileURL(*list[1]->fileURL());
    grown[1]->setFileURL(QUrl::fromLocalFile(home.home() + "/other.wav"));
    start(list, 1);
    queue.setPlayQueueWithListID(grown, "L");
    EXPECT_EQ(queue.currentIndex(), 3u);
}

TEST_F(QueueTest, ShuffleDrawsEachRowFromThoseNotYetPlaced)
{
    // With every draw 0 each row keeps its place: row i swaps with i + (0 mod (n - i)).
    queue.setRandomSource([] { return 0u; });
    queue.setIsShuffling(true);
    const QList<QV_Track> list = records(4);
    queue.setPlayQueueWithListID(list, "L");
    EXPECT_EQ(queue.arrangedObjects(), list);

    // With every draw 1, rows 1..n-2 each swap with their next neighbour.
    queue.setRandomSource([] { return 1u; });
    EXPECT_EQ(queue.shuffledArray(), (QList<QV_Track>{list[0], list[2], list[3], list[1]}));

    const QList<QV_Track> one = records(1);
    queue.setPlayQueueWithListID(one, "one");
    EXPECT_EQ(queue.arrangedObjects(), one);
}

TEST_F(QueueTest, ShuffleSwitchWithNothingLoadedLeavesNoPosition)
{
    const QList<QV_Track> list = records(3);
    queue.setPlayQueueWithListID(list, "L");
    queue.setIsShuffling(true);
    queue.shuffleButtonPressed();
    EXPECT_FALSE(queue.currentIndex().has_value());
    EXPECT_FALSE(queue.canPlayPreviousTrack());
    queue.playNextTrack();
    EXPECT_EQ(current(), "none");
}

TEST_F(QueueTest, TheToggleStoresShuffleForTheNextRun)
{
    QWidget transport;
    QAbstractButton* toggle = queue.shuffleButton(&transport);
    EXPECT_FALSE(toggle->isChecked());
    const QList<QV_Track> list = records(5);
    start(list, 2);

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(queue.isShuffling());
    EXPECT_EQ(queue.arrangedObjects().first(), list[2]);
    EXPECT_TRUE(QV_UserDefaults::standardUserDefaults().boolForKey("shuffle"));

    // The next run starts with the switch on, and the toggle shows it.
    QV_QueueController next;
    next.completeSetup();
    EXPECT_TRUE(next.isShuffling());
    QWidget otherTransport;
    EXPECT_TRUE(next.shuffleButton(&otherTransport)->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(QV_UserDefaults::standardUserDefaults().boolForKey("shuffle"));
    EXPECT_EQ(queue.arrangedObjects(), list);
}

TEST(QueueStatusText, FourPrintableCharactersElseDecimal)
{
    struct Case {
        QV_Status status;
        const char* text;
    };
    const Case cases[] = {
        {qvFourCC("fmt?"), "fmt?"}, {qvFourCC("typ?"), "typ?"}, {qvFourCC("!rd "), "!rd "},
        {-43, "-43"}, {-66561, "-66561"}, {0x7F414243, "2134983235"}, // DEL is not printable
        {0x20202020, "    "}, {1, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QV_QueueController::statusCodeText(c.status), QString(c.text)) << c.text;
}

// A song that plays with damage skipped is told in the same field, quieter than an error, and
// the notice goes when the next song loads cleanly.
TEST_F(QueueTest, DamageNoticeIsQuieterThanAnErrorAndGoesWithTheNextSong)
{
    QV_TransportView view;
    queue.setErrorField(view.errorField());
    QList<QV_Track> list = records(3, {2});
    // Row 0 is an MP3 cut off at half its length: it plays what is there and says so.
    const QString cut = home.home() + "/cut.mp3";
    ToneFile spec;
    spec.kind = AudioFileKind::Mp3;
    spec.seconds = 4.0;
    ASSERT_EQ(writeToneFile(cut, spec), "");
    QFile file(cut);
    ASSERT_TRUE(file.resize(file.size() / 2));
    list[0]->setFileURL(QUrl::fromLocalFile(cut));

    start(list, 0);
    // Known once the decode, which may go on behind playback, has reached the cut.
    EXPECT_TRUE(eventually([&] { return view.errorField()->text() == "'0' plays with its damaged parts skipped"; }))
        << view.errorField()->text().toStdString();
    const QColor notice = view.errorField()->palette().color(QPalette::WindowText);
    EXPECT_TRUE(audio->isRunning());

    queue.playNextTrack(); // row 1 loads cleanly
    EXPECT_EQ(current(), "1");
    EXPECT_EQ(view.errorField()->text(), "");

    queue.displayDamageNotice();
    queue.playNextTrack(); // row 2 fails: the error replaces the notice
    EXPECT_EQ(view.errorField()->text(), "Error loading '2' (-43): the file is missing");
    const QColor error = view.errorField()->palette().color(QPalette::WindowText);
    EXPECT_GT(error.red(), error.green() + 64);            // red
    EXPECT_LT(std::abs(notice.red() - notice.blue()), 32); // grey
    EXPECT_NE(notice, error);
}

// A cut file plays, and once its decode is done the field says that damage was skipped.
TEST_F(QueueTest, ASongCutShortPlaysAndTheFieldSaysDamageWasSkipped)
{
    QV_TransportView view;
    queue.setErrorField(view.errorField());
    QList<QV_Track> list = records(1);
    ToneFile spec;
    spec.kind = AudioFileKind::Flac;
    spec.seconds = 20.0;
    const QString path = home.home() + "/cut.flac";
    ASSERT_EQ(writeToneFile(path, spec), "");
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));
    list[0]->setFileURL(QUrl::fromLocalFile(path));
    start(list, 0);
    EXPECT_EQ(current(), "0");
    EXPECT_TRUE(audio->isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.errorField()->text().isEmpty(); }, 10000));
    EXPECT_EQ(view.errorField()->text(), "'0' plays with its damaged parts skipped");
    EXPECT_TRUE(audio->loadSkippedDamage());
}

// The code stays for a bug report; the words say what happened to a musician.
TEST(QueueErrorField, MessageNamesTheTrackTheCodeAndWhatHappened)
{
    TempHome home;
    qvtest::useOfflineOutput();
    QV_AudioController audio;
    QV_QueueController queue;
    QLabel field;
    queue.setAudio(&audio);
    queue.setErrorField(&field);
    const QString dir = home.home();
    QFile text(dir + "/notes.mp3");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'a'));
    text.close();
    QDir(dir).mkdir("folder.mp3");
    struct Case {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {dir + "/gone.mp3", "Error loading 'Song' (-43): the file is missing"},
        {dir + "/notes.mp3", "Error loading 'Song' (typ?): this is not an audio file"},
        {dir + "/folder.mp3", "Error loading 'Song' (!rd ): this is a folder or a device, not a file"},
    };
    for (const Case& c : cases) {
        QV_Track track = QV_TrackRecord::create();
        track->setTitle("Song");
        track->setFileURL(QUrl::fromLocalFile(c.file));
        track->setInode(QV_TrackRecord::placeholderInode);
        queue.playTrack(track);
        EXPECT_EQ(field.text(), c.message);
    }
    queue.displayLoadError(-108);
    EXPECT_EQ(field.text(), "Error loading '' (-108): the song is too large for the memory available");
}

} // namespace
