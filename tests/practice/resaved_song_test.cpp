// A song re-saved through copy-and-rename (a new inode, the same audio): its speed, pitch and
// loops come back, and UserSettings.plist then holds its record under the new inode.
#include "platform/plist/QV_PropertyList.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs the practice side twice on one program folder and swaps the song file for a copy between
// the runs. The first run stores speed, pitch and a loop under the old inode, and its destruction
// writes the files; the second loads the copy and must find them all. The plist is read straight
// from disk, so the checks see what was written and not what a controller holds; an unreadable
// file counts as an empty list.
QVariantList songSettingsOnDisk(const QString& folder)
{
    return QV_PropertyList::readDictionary(folder + "/UserSettings.plist").value_or(QVariantMap()).value("songSettings").toList();
}

TEST(ResavedSong, CopyAndRenameKeepsSpeedPitchAndLoops)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString path = songs.filePath("song.flac");
    ASSERT_EQ(qvtest::writeTone(path, 6.0, qvtest::AudioFileKind::Flac), QString());
    const QV_Track original = qvtest::practiceTrack(path);
    {
        qvtest::PracticeHarness first(home.programFolder());
        ASSERT_EQ(first.load(original), QVStatus::noErr);
        first.controller->setPlaybackSpeedPct(70.0f);
        first.controller->setPlaybackPitch(-300.0f);
        first.controller->saveSettings();
        ASSERT_TRUE(first.practice->setLoopFrames(44100, 132300));
        ASSERT_EQ(first.practice->saveCurrentLoop("Riff"), 0);
    }
    ASSERT_EQ(songSettingsOnDisk(home.programFolder()).size(), 1);

    // What a tag editor or sync tool does: write a copy, then move it over the original.
    const QString copy = songs.filePath("song.flac.tmp");
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
    const QV_Track resaved = qvtest::practiceTrack(path);
    ASSERT_NE(resaved->inode(), original->inode());

    qvtest::PracticeHarness again(home.programFolder());
    ASSERT_EQ(again.load(resaved), QVStatus::noErr);
    EXPECT_FLOAT_EQ(again.controller->playbackSpeedPct(), 70.0f);
    EXPECT_FLOAT_EQ(again.controller->playbackPitch(), -300.0f);
    EXPECT_TRUE(resaved->hasSettings());
    ASSERT_EQ(again.practice->savedLoops().size(), 1);
    EXPECT_EQ(again.practice->savedLoops()[0].name, "Riff");
    EXPECT_TRUE(again.practice->recallLoop(0));

    again.settings->saveNow();
    const QVariantList records = songSettingsOnDisk(home.programFolder());
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records[0].toMap();
    EXPECT_EQ(record.value("inode").toString(), resaved->inode());
    EXPECT_EQ(record.keys(), (QStringList{"inode", "pitch", "speed"}));
    EXPECT_FLOAT_EQ(record.value("speed").toFloat(), 70.0f);
}

} // namespace
