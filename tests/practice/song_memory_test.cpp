// A song re-saved under a new inode finds the settings kept under its old one through its
// fingerprint; UserSettings.plist keeps its record format, and the map lives in its own file.
#include "platform/plist/QV_PropertyList.h"
#include "practice/QV_SongIdentities.h"
#include "practice/QV_SongMemory.h"
#include "settings/QV_SettingsController.h"
#include "support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own home folder with a settings store and a fingerprint-to-inode map, both
// set up on it. The tests pass both to recallSettings() with a song's fingerprint and present
// inode; it returns the old inode when it moved a record, and nothing otherwise. Some then save
// and read the files back, to check the format on disk as well as the state in memory.
class SongMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.setup();
        QDir().mkpath(home.programFolder());
        identities.setup(home.programFolder());
    }
    QVariantList songSettingsOnDisk() const
    {
        return QV_PropertyList::readDictionary(home.programFolder() + "/" + QVUserSettingsFileName)
            .value_or(QVariantMap())
            .value("songSettings")
            .toList();
    }

    // Comes first so that it is destroyed last, after the two stores that keep files in it.
    qvtest::TempHome home;
    QV_SettingsController settings;
    QV_SongIdentities identities;
};

TEST_F(SongMemory, ARecordMovesToTheNewInodeWithItsThreeKeys)
{
    settings.setValuesForInode({75.0f, -200.0f}, "1001");
    // The first sight of this fingerprint has nothing to move, but it notes inode 1001, which the
    // next call relies on.
    EXPECT_EQ(QV_SongMemory::recallSettings(settings, identities, "00aa00aa00aa00aa", "1001"), std::nullopt);

    const auto moved = QV_SongMemory::recallSettings(settings, identities, "00aa00aa00aa00aa", "2002");
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, "1001");
    EXPECT_FALSE(settings.hasSettingsForInode("1001"));
    EXPECT_EQ(settings.valuesForInode("2002"), (QV_SpeedPitch{75.0f, -200.0f}));

    settings.saveNow();
    const QVariantList records = songSettingsOnDisk();
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records[0].toMap();
    // A QVariantMap gives its keys sorted, so this compares the exact set of keys whatever order
    // they were written in.
    EXPECT_EQ(record.keys(), (QStringList{"inode", "pitch", "speed"}));
    EXPECT_EQ(record.value("inode").toString(), "2002");
    EXPECT_FLOAT_EQ(record.value("speed").toFloat(), 75.0f);

    ASSERT_TRUE(identities.file().saveNow());
    EXPECT_EQ(QV_PropertyList::readDictionary(identities.file().path()).value_or(QVariantMap()),
              (QVariantMap{{"00aa00aa00aa00aa", "2002"}}));
}

TEST_F(SongMemory, NothingMovesWhenTheNewInodeHasItsOwnRecordOrTheOldHasNone)
{
    settings.setValuesForInode({75.0f, 0.0f}, "1001");
    settings.setValuesForInode({120.0f, 0.0f}, "2002");
    identities.setInodeForFingerprint("1001", "f1");
    // The map leads from f1 to 1001, but 2002 already has a speed of its own. Moving the record
    // would overwrite 120 with 75, so both must stay.
    EXPECT_EQ(QV_SongMemory::recallSettings(settings, identities, "f1", "2002"), std::nullopt);
    EXPECT_EQ(settings.valuesForInode("1001").speed, 75.0f);
    EXPECT_EQ(settings.valuesForInode("2002").speed, 120.0f);

    identities.setInodeForFingerprint("3003", "f2"); // seen before, but nothing saved for it
    EXPECT_EQ(QV_SongMemory::recallSettings(settings, identities, "f2", "4004"), std::nullopt);
    // The map follows the song to its new inode even when no settings moved; otherwise a record
    // saved later under 4004 could not be found from f2.
    EXPECT_EQ(identities.inodeForFingerprint("f2"), "4004");
    EXPECT_EQ(QV_SongMemory::recallSettings(settings, identities, QString(), "4004"), std::nullopt);
}

TEST_F(SongMemory, TheMapSurvivesARestartAndIgnoresEntriesOfTheWrongShape)
{
    identities.setInodeForFingerprint("5005", "f5");
    // Writes the map out, so that the entries below are added to a real file.
    identities.appWillTerminate();
    QVariantMap file = QV_PropertyList::readDictionary(identities.file().path()).value_or(QVariantMap());
    file.insert("f6", 12);
    file.insert("f7", QVariantList{"x"});
    file.insert("f8", QString());
    ASSERT_TRUE(QV_PropertyList::writeFile(file, identities.file().path()));

    // A second object has to take its entries from the file, as after a restart. The good entry
    // must survive beside the bad ones.
    QV_SongIdentities again;
    again.setup(home.programFolder());
    EXPECT_EQ(again.inodeForFingerprint("f5"), "5005");
    for (const char* bad : {"f6", "f7", "f8"})
        EXPECT_EQ(again.inodeForFingerprint(bad), QString()) << bad;
}

} // namespace
