// File names that are not valid UTF-8 (a Latin-1 "caf\xe9.ogg" from an older system's disk) are
// listed, shown with U+FFFD and opened by their bytes: from a folder and from an iTunes location.
#include "audio/QV_AudioController.h"
#include "library/QV_TrackListBuilder.h"
#include "platform/workspace/QV_NativePath.h"
#include "support/audio_fixtures.h"
#include "support/offline_output.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

using namespace qvtest;

namespace {

const QByteArray latin1Name = "caf\xe9.ogg";

class NonUtf8NamesTest : public ::testing::Test {
protected:
    TempHome home;
    QString folder = home.home() + "/Songs";
    QV_NativePath song = QV_NativePath::fromText(folder).childPath(latin1Name);

    void SetUp() override
    {
        qvtest::useOfflineOutput();
        QDir().mkpath(folder);
        ToneFile spec;
        spec.kind = AudioFileKind::OggVorbis;
        spec.seconds = 1.0;
        // Written under a name QString can carry, then renamed by bytes to the Latin-1 one.
        ASSERT_EQ(writeToneFile(folder + "/made.ogg", spec), "");
        ASSERT_EQ(std::rename(QFile::encodeName(folder + "/made.ogg").constData(), song.constData()), 0);
        ASSERT_EQ(writeToneFile(folder + "/plain.wav", ToneFile{}), "");
    }

    // QTemporaryDir cannot remove a name QString cannot carry.
    void TearDown() override { std::remove(song.constData()); }

    QString inodeOfSong() const
    {
        struct stat info {};
        EXPECT_EQ(::stat(song.constData(), &info), 0);
        return QString::number(quint64(info.st_ino));
    }

    // Loads the record as the queue does and tells how many seconds of sound it gave.
    double playedSeconds(const QV_Track& track)
    {
        QV_AudioController audio;
        audio.completeSetup();
        EXPECT_EQ(audio.loadTrackObject(track), 0);
        return double(audio.totalFrames()) / 44100.0;
    }
};

TEST_F(NonUtf8NamesTest, AFolderListsTheSongAndItPlays)
{
    const QList<QV_Track> records = QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder));
    ASSERT_EQ(records.size(), 2);
    const QV_Track& track = records[0]; // "café" sorts before "plain"
    EXPECT_EQ(track->title(), QString::fromUtf8("caf\xef\xbf\xbd.ogg")); // shown with U+FFFD
    EXPECT_EQ(QV_NativePath::fromFileURL(*track->fileURL()), song);
    EXPECT_EQ(track->inode(), inodeOfSong());
    EXPECT_EQ(records[1]->title(), "plain.wav");
    EXPECT_NEAR(playedSeconds(track), 1.0, 0.1);
}

TEST_F(NonUtf8NamesTest, AnITunesLocationNamesTheSongByItsEscapedBytes)
{
    const QByteArray location = "file://localhost" + QUrl::toPercentEncoding(folder, "/") + "/caf%E9.ogg";
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>Tracks</key><dict><key>7</key><dict><key>Track ID</key><integer>7</integer>"
                           "<key>Name</key><string>Caf\xc3\xa9</string><key>Location</key><string>" +
                           location +
                           "</string></dict></dict>"
                           "<key>Playlists</key><array><dict><key>Name</key><string>Music</string>"
                           "<key>Playlist Persistent ID</key><string>A1</string><key>Playlist Items</key>"
                           "<array><dict><key>Track ID</key><integer>7</integer></dict></array></dict></array>"
                           "</dict></plist>\n";
    const auto library = QV_iTunesLibrary::readData(xml);
    ASSERT_TRUE(library);
    const QList<QV_Track> records = QV_TrackListBuilder::recordsForPlaylist(*library, library->playlists().at(0)->items);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(QV_NativePath::fromFileURL(*records[0]->fileURL()), song);
    EXPECT_EQ(records[0]->inode(), inodeOfSong());
    EXPECT_NEAR(playedSeconds(records[0]), 1.0, 0.1);
}

TEST(NativePath, FileURLsCarryTheBytesBothWays)
{
    for (const QByteArray& bytes : {QByteArray("/a/caf\xe9 #1%.ogg"), QByteArray("/a/caf\xc3\xa9 [x]?.mp3"),
                                   QByteArray("/\xff\xfe/x")}) {
        const QV_NativePath path(bytes);
        EXPECT_EQ(QV_NativePath::fromFileURL(path.fileURL()).bytes(), bytes);
        EXPECT_EQ(QV_NativePath::fromFileURL(QUrl(path.fileURL().toString())).bytes(), bytes); // as text and back
    }
    // A name that is text gets the URL the rest of the program makes for it.
    EXPECT_EQ(QV_NativePath::fromText("/a/caf\u00e9.mp3").fileURL(), QUrl::fromLocalFile("/a/caf\u00e9.mp3"));
}

} // namespace
