// The folder scan on real files: only the folder's own audio files, in name order, tags read
// from the files, and entries that are not regular files never opened (so never blocking).
#include "library/QV_TrackController.h"
#include "library/QV_TrackListBuilder.h"
#include "support/audio_fixtures.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qvtest;

namespace {

class FolderScanTest : public ::testing::Test {
protected:
    TempHome home;
    QString folder = home.home() + "/Songs";

    void SetUp() override { QDir().mkpath(folder); }

    void tone(const QString& name, AudioFileKind kind, const QString& title = {}, const QString& artist = {},
              const QString& album = {}, double seconds = 1.0)
    {
        ToneFile spec;
        spec.kind = kind;
        spec.seconds = seconds;
        spec.title = title;
        spec.artist = artist;
        spec.album = album;
        ASSERT_EQ(writeToneFile(folder + "/" + name, spec), "");
    }

    void text(const QString& name)
    {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("practice notes: bars 12-16 slower\n");
    }

    QList<QV_Track> scan() { return QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder)); }
};

TEST_F(FolderScanTest, ListsTheFolderOwnAudioFilesOnly)
{
    tone("a.mp3", AudioFileKind::Mp3, "Alpha", "Ann", "First Album", 1.0);
    QDir().mkpath(folder + "/sub");
    tone("sub/inner.mp3", AudioFileKind::Mp3);
    text("notes.txt");
    tone("b.m4a", AudioFileKind::M4a, {}, {}, {}, 2.0);
    tone(".c.mp3", AudioFileKind::Mp3);

    QV_TrackController tracks;
    tracks.setup();
    QSignalSpy loaded(&tracks, &QV_TrackController::listLoaded);
    tracks.scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(folder), folder);
    // The scan runs on a worker; its result arrives through the event loop.
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(tracks.listID(), folder);
    const QList<QV_Track>& rows = tracks.arrangedObjects();
    ASSERT_EQ(rows.size(), 2);

    EXPECT_EQ(rows[0]->order(), 1);
    EXPECT_EQ(rows[0]->fileURL(), QUrl::fromLocalFile(folder + "/a.mp3"));
    EXPECT_EQ(rows[0]->title(), "Alpha");
    EXPECT_EQ(rows[0]->artist(), "Ann");
    EXPECT_EQ(rows[0]->album(), "First Album");
    EXPECT_NEAR(rows[0]->durationSeconds(), 1.0, 0.1);
    EXPECT_EQ(rows[0]->inode(), QV_TrackListBuilder::inodeForPath(folder + "/a.mp3"));
    EXPECT_NE(rows[0]->inode(), QV_TrackRecord::placeholderInode);
    EXPECT_FALSE(rows[0]->hasSettings());
    EXPECT_FALSE(rows[0]->isPlaying());

    // No tags: the file name, "" and "".
    EXPECT_EQ(rows[1]->order(), 2);
    EXPECT_EQ(rows[1]->title(), "b.m4a");
    EXPECT_EQ(rows[1]->artist(), "");
    EXPECT_EQ(rows[1]->album(), "");
    EXPECT_NEAR(rows[1]->durationSeconds(), 2.0, 0.1);
}

TEST_F(FolderScanTest, StreamsWhoseHeaderStatesNoLengthGetAnEstimate)
{
    struct Case {
        const char* name;
        AudioFileKind kind;
        int vbrQuality;
    };
    const Case cases[] = {{"cbr.mp3", AudioFileKind::Mp3, -1}, {"vbr.mp3", AudioFileKind::Mp3, 2},
                          {"raw.aac", AudioFileKind::M4a, -1}};
    for (const Case& c : cases) {
        ToneFile spec;
        spec.kind = c.kind;
        spec.seconds = 20.0;
        spec.vbrQuality = c.vbrQuality;
        spec.noiseAmplitude = 0.1; // a fuller signal, so the variable rate stays near its mean
        spec.bareStream = true;
        ASSERT_EQ(writeToneFile(folder + "/" + c.name, spec), "") << c.name;
    }
    const QList<QV_Track> rows = scan();
    ASSERT_EQ(rows.size(), 3);
    for (const QV_Track& row : rows) // cbr.mp3, raw.aac, vbr.mp3
        EXPECT_NEAR(row->durationSeconds(), 20.0, 2.0) << row->title().toStdString();
}

TEST_F(FolderScanTest, EntriesThatAreNotRegularFilesAreSkippedWithoutBlocking)
{
    tone("a.mp3", AudioFileKind::Mp3);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.mp3").constData(), 0600), 0);
    QDir().mkpath(folder + "/x.mp3");
    ASSERT_EQ(::symlink("/nowhere/gone.mp3", QFile::encodeName(folder + "/dangling.mp3").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(folder + "/a.mp3").constData(),
                        QFile::encodeName(folder + "/link.mp3").constData()), 0);
    // A file whose name promises audio but holds none.
    QFile fake(folder + "/fake.mp3");
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QByteArray(4096, 'x'));
    fake.close();

    const QList<QV_Track> rows = scan();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->title(), "a.mp3");
    // A link to an audio file is listed under its own name and keyed by the file it names.
    EXPECT_EQ(rows[1]->title(), "link.mp3");
    EXPECT_EQ(rows[1]->inode(), rows[0]->inode());
}

TEST_F(FolderScanTest, APlaylistFileInTheFolderNeverReachesTheNetwork)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QFile playlist(folder + "/stream.m3u8");
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:" +
                   QByteArray::number(server.serverPort()) + "/song.mp3\n#EXT-X-ENDLIST\n");
    playlist.close();
    tone("a.mp3", AudioFileKind::Mp3);

    const QList<QV_Track> rows = scan();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->title(), "a.mp3");
    EXPECT_FALSE(server.waitForNewConnection(0));
}

TEST_F(FolderScanTest, KeepsNameOrderWhateverFinishesFirst)
{
    // Many files of different sizes, so the parallel opens finish out of order.
    QStringList expected;
    for (int i = 0; i < 24; ++i) {
        const QString name = QString("track %1.wav").arg(i, 2, 10, QLatin1Char('0'));
        tone(name, AudioFileKind::Wav, {}, {}, {}, i % 3 == 0 ? 1.0 : 0.1);
        expected << name;
    }
    QStringList titles;
    for (const QV_Track& t : scan())
        titles << t->title();
    EXPECT_EQ(titles, expected);
}

TEST_F(FolderScanTest, AFolderThatCannotBeListedGivesAnEmptyList)
{
    EXPECT_TRUE(QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder + "/missing")).isEmpty());
    EXPECT_TRUE(QV_TrackListBuilder::recordsForFolder(QUrl("file://localhost/C:/Music")).isEmpty());
}

} // namespace
