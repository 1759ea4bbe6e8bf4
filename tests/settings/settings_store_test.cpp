/*
 * Runs QV_SettingsController against the program folder of a TempHome and checks both what it
 * answers from memory and which property lists it leaves on disk. A typical test puts files in
 * place if it needs them, constructs a store, calls setup() to load, changes values, triggers a
 * save and reads the files back through QV_PropertyList. Because loading happens in setup(), files
 * must be written before that call. Saves are reached in three ways: on quitting, by saveNow(),
 * and by the delayed save that hasPendingSave() reports.
 */
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/file_events.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// googletest constructs a new fixture for each test, so files left by one test are not seen by the
// next. The home member outlives the locals of a test body, so a store is destroyed while its
// folder object still exists.
class SettingsStore : public ::testing::Test {
protected:
    QString file(const char* name) const { return home.programFolder() + "/" + name; }

    // Writes raw bytes, for content that QV_PropertyList would not produce. The helper returns
    // void because ASSERT_TRUE needs that; a failed assertion leaves this helper and the calling
    // test carries on.
    void writeFile(const char* name, const QByteArray& bytes)
    {
        QDir().mkpath(home.programFolder());
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writePlist(const char* name, const QVariant& value)
    {
        QDir().mkpath(home.programFolder());
        ASSERT_TRUE(QV_PropertyList::writeFile(value, file(name)));
    }
    // A missing or unreadable file comes back as an empty map, so a test that must tell these
    // apart from an empty dictionary checks the file or the optional itself.
    QVariantMap userSettingsOnDisk() const
    {
        return QV_PropertyList::readDictionary(file(QVUserSettingsFileName)).value_or(QVariantMap());
    }

    qvtest::TempHome home;
};

// Speed and pitch are QVariants so that a test can put text or an infinity where a number belongs.
QVariantMap song(const QString& inode, const QVariant& speed, const QVariant& pitch)
{
    return {{"inode", inode}, {"speed", speed}, {"pitch", pitch}};
}

} // namespace

TEST_F(SettingsStore, FirstRunStartsEmptyFromTheShippedResourcesAndWritesAllThreeFiles)
{
    QV_SettingsController store;
    store.setup();
    EXPECT_TRUE(QDir(home.programFolder()).exists());
    EXPECT_EQ(store.applicationSupportDirectory(), home.programFolder());
    EXPECT_FALSE(store.hasSettingsForInode("12"));
    EXPECT_TRUE(store.folderDataArray().isEmpty());

    // The shipped preset list holds the manual preset: id 0, ten flat levels, the top "persistent".
    const QVariantList& presets = store.eqPresetArray();
    ASSERT_FALSE(presets.isEmpty());
    const auto manual = std::find_if(presets.begin(), presets.end(),
                                     [](const QVariant& p) { return p.toMap().value("id").toLongLong() == 0; });
    ASSERT_NE(manual, presets.end());
    const QVariantMap m = manual->toMap();
    EXPECT_EQ(m.value("levels").toList(), QVariantList(10, 0.0));
    // The rank is stored as text and compared as a number, since as strings "9" would sort above
    // "10". The manual preset must be strictly higher than each preset that differs from it.
    for (const QVariant& p : presets)
        if (p != *manual)
            EXPECT_LT(p.toMap().value("persistent").toString().toInt(), m.value("persistent").toString().toInt());

    // Posting the notification shows that the store is subscribed to it; the tests below call
    // appWillTerminate() directly.
    QV_NotificationCenter::defaultCenter().post(QVApplicationWillTerminate);
    for (const char* name : {QVUserSettingsFileName, QVEQPresetsFileName, QVFoldersFileName})
        EXPECT_TRUE(QFileInfo::exists(file(name))) << name;
    // Both keys are written even when their lists are empty.
    EXPECT_EQ(userSettingsOnDisk(), (QVariantMap{{"sorts", QVariantList{}}, {"songSettings", QVariantList{}}}));
}

TEST_F(SettingsStore, SongSettingsAreStoredReplacedAndRemovedByTheDefaults)
{
    QV_SettingsController store;
    store.setup();
    int posts = 0;
    // As the context object of the connection, observer ends it when destroyed. It is declared
    // after posts, so it goes first and the lambda cannot touch a dead counter.
    QObject observer;
    QObject::connect(&store, &QV_SettingsController::songSettingsChanged, &observer, [&] { ++posts; });

    EXPECT_EQ(store.valuesForInode("77"), (QV_SpeedPitch{100, 0}));
    EXPECT_TRUE(store.setValuesForInode({85, 0}, "77"));
    EXPECT_TRUE(store.hasSettingsForInode("77"));
    EXPECT_TRUE(store.setValuesForInode({70.5f, -250}, "77"));
    EXPECT_EQ(store.valuesForInode("77"), (QV_SpeedPitch{70.5f, -250}));
    // The return value tells whether a record exists afterwards, not whether the call succeeded.
    // Speed 100 with pitch 0 is the default pair, so it yields false here and also for an inode
    // that had no record.
    EXPECT_FALSE(store.setValuesForInode({100, 0}, "77")) << "the defaults remove the record";
    EXPECT_FALSE(store.hasSettingsForInode("77"));
    EXPECT_FALSE(store.setValuesForInode({100, 0}, "never stored"));
    // The four calls are two stores, one removal and one removal with nothing to remove; the last
    // one emits the signal as well.
    EXPECT_EQ(posts, 4) << "posted whether stored or removed";

    store.setValuesForInode({85, 0}, "77");
    store.setValuesForInode({120, 100}, "78");
    // The third call replaces the first, so inode 77 ends at speed 90 and three calls leave two
    // records.
    store.setValuesForInode({90, 0}, "77");
    store.appWillTerminate();
    const QVariantList songs = userSettingsOnDisk().value("songSettings").toList();
    ASSERT_EQ(songs.size(), 2) << "one record per inode";
    for (const QVariant& s : songs) {
        const QVariantMap r = s.toMap();
        // QVariantMap keeps its keys sorted, hence the alphabetical order of the expected list.
        EXPECT_EQ(r.keys(), (QStringList{"inode", "pitch", "speed"}));
        if (r["inode"] == "77")
            EXPECT_EQ(r["speed"].toFloat(), 90.0f);
    }
}

TEST_F(SettingsStore, SortOrdersKeepOnlyWhatDiffersFromTheDefault)
{
    QV_SettingsController store;
    store.setup();
    EXPECT_EQ(store.sortDescriptorForListID("A1B2"), QV_SortDescriptor::defaultSort());
    store.setSortDescriptorForListID({"title", false}, "A1B2");
    EXPECT_EQ(store.sortDescriptorForListID("A1B2"), (QV_SortDescriptor{"title", false}));
    store.setSortDescriptorForListID({"artist", true}, "/music");
    // Ascending "order" equals the default sort, so this drops the "artist" record set just
    // before; the file check below finds no entry for "/music".
    store.setSortDescriptorForListID({"order", true}, "/music");
    EXPECT_EQ(store.sortDescriptorForListID("/music"), QV_SortDescriptor::defaultSort());
    store.setSortDescriptorForListID({"album", true}, QString());
    EXPECT_EQ(store.sortDescriptorForListID(QString()), QV_SortDescriptor::defaultSort()) << "no list: nothing stored";

    // A list loaded again sets the order it has: that is no change to save.
    store.appWillTerminate();
    // Both calls repeat the present state: A1B2 already has this order and "/music" has no record
    // to remove. Neither may mark the store as changed.
    store.setSortDescriptorForListID({"title", false}, "A1B2");
    store.setSortDescriptorForListID(QV_SortDescriptor::defaultSort(), "/music");
    EXPECT_FALSE(store.hasPendingSave());

    store.appWillTerminate();
    EXPECT_EQ(userSettingsOnDisk().value("sorts").toList(),
              (QVariantList{QVariantMap{{"id", "A1B2"}, {"key", "title"}, {"ascending", false}}}));

    QV_SettingsController again;
    again.setup();
    EXPECT_EQ(again.sortDescriptorForListID("A1B2"), (QV_SortDescriptor{"title", false}));
}

TEST_F(SettingsStore, StoredFilesAreReadBackAsTheyWere)
{
    writePlist(QVUserSettingsFileName,
               QVariantMap{{"sorts", QVariantList{QVariantMap{{"id", "L"}, {"key", "artist"}, {"ascending", true}}}}});
    // One preset with a key of its own: finding exactly one afterwards shows that shipped presets
    // are not merged in, and "extra" shows that keys pass through untouched.
    writePlist(QVEQPresetsFileName, QVariantList{QVariantMap{{"id", qlonglong(0)}, {"name", "Mine"},
                                                             {"levels", QVariantList(10, 1.5)}, {"extra", "kept"}}});
    writePlist(QVFoldersFileName, QVariantList{"/music/one", "/music/two"});

    QV_SettingsController store;
    store.setup();
    EXPECT_EQ(store.sortDescriptorForListID("L"), (QV_SortDescriptor{"artist", true}));
    EXPECT_FALSE(store.hasSettingsForInode("1")) << "sorts without songSettings: no song settings";
    ASSERT_EQ(store.eqPresetArray().size(), 1);
    EXPECT_EQ(store.eqPresetArray()[0].toMap().value("extra"), "kept");
    EXPECT_EQ(store.folderDataArray(), (QVariantList{"/music/one", "/music/two"}));
}

TEST_F(SettingsStore, FilesOfTheWrongShapeFallBackWithoutLosingWhatIsUsable)
{
    const QByteArray truncated = QV_PropertyList::toXml(QVariantMap{{"songSettings", QVariantList{}}})->left(60);
    // The length is given explicitly because the data ends in zero bytes; built from the literal
    // alone, the array would stop at the first of them.
    const QByteArray binary("bplist00\xd0\x08\x00\x00", 12);
    const struct {
        const char* what;
        QByteArray settings;
        QByteArray presets;
        QByteArray folders;
    } cases[] = {
        {"empty files", "", "", ""},
        {"binary plists", binary, binary, binary},
        {"truncated files", truncated, truncated, truncated},
        {"wrong top levels", *QV_PropertyList::toXml(QVariantList{"x"}), *QV_PropertyList::toXml(QVariantMap{}),
         *QV_PropertyList::toXml(QStringLiteral("text"))},
        {"lists of non-dictionaries", *QV_PropertyList::toXml(QVariantMap{{"sorts", QVariantList{"a", 1}},
                                                                           {"songSettings", "not a list"}}),
         *QV_PropertyList::toXml(QVariantList{"preset?", qlonglong(3)}), *QV_PropertyList::toXml(QVariantList{qlonglong(3)})},
    };
    // All cases share one folder, so each pass first overwrites the files that the previous pass
    // saved. The store is built inside the loop to load them afresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(QVUserSettingsFileName, c.settings);
        writeFile(QVEQPresetsFileName, c.presets);
        writeFile(QVFoldersFileName, c.folders);
        QV_SettingsController store;
        store.setup();
        EXPECT_FALSE(store.hasSettingsForInode("1"));
        EXPECT_EQ(store.sortDescriptorForListID("L"), QV_SortDescriptor::defaultSort());
        EXPECT_EQ(store.eqPresetArray(),
                  QV_PropertyList::readArray(":/EQPresets.plist").value()) << "the shipped presets";
        EXPECT_TRUE(store.folderDataArray().isEmpty());
        store.appWillTerminate();
        // Saving replaces the unusable file with one that reads as a dictionary again.
        EXPECT_TRUE(QV_PropertyList::readDictionary(file(QVUserSettingsFileName)).has_value());
    }
}

TEST_F(SettingsStore, UnusableSongValuesReadAsTheDefaults)
{
    // Eight records go in: inodes 1 to 5 once each and inode 6 three times, the last time with
    // another speed.
    writePlist(QVUserSettingsFileName,
               QVariantMap{{"songSettings",
                            QVariantList{song("1", "fast", 100.0), QVariantMap{{"inode", "2"}, {"speed", 0.0}}, song("3", 85.0, "up"),
                                         song("4", std::numeric_limits<double>::infinity(), 50.0),
                                         QVariantMap{{"inode", qlonglong(5)}, {"speed", 90.0}},
                                         song("6", 85.0, 0.0), song("6", 85.0, 0.0), song("6", 70.0, 0.0)}}});
    QV_SettingsController store;
    store.setup();
    // Each value falls back on its own: the text "fast" becomes speed 100 while the stored pitch
    // of 100 is kept.
    EXPECT_EQ(store.valuesForInode("1"), (QV_SpeedPitch{100, 100}));
    EXPECT_EQ(store.valuesForInode("2"), (QV_SpeedPitch{100, 0})) << "speed 0 would never play";
    EXPECT_EQ(store.valuesForInode("3"), (QV_SpeedPitch{85, 0}));
    EXPECT_EQ(store.valuesForInode("4"), (QV_SpeedPitch{100, 50}));
    EXPECT_TRUE(store.hasSettingsForInode("1")) << "the record is there, only its value is unusable";
    EXPECT_EQ(store.valuesForInode("6"), (QV_SpeedPitch{85, 0})) << "first of the records for one inode";

    store.appWillTerminate();
    const QVariantList songs = userSettingsOnDisk().value("songSettings").toList();
    // Repeated inodes collapse to one record, so the eight loaded become six: 1 to 5 and a single
    // 6.
    EXPECT_EQ(songs.size(), 6) << "records are written back as stored; the one with a numeric inode too";
    EXPECT_TRUE(songs.contains(QVariantMap{{"inode", qlonglong(5)}, {"speed", 90.0}}));
}

TEST_F(SettingsStore, QuittingWritesTheThreeFilesInOrder)
{
    QV_SettingsController store;
    store.setup();
    // Watching starts after setup(), so only what quitting writes is recorded.
    qvtest::FileEvents events(home.programFolder());
    store.appWillTerminate();
    // Names without the .plist ending are skipped and repeats are dropped, so the list holds the
    // order in which each file first arrived.
    QStringList arrivals;
    for (const QString& name : events.takeArrivals())
        if (name.endsWith(".plist") && !arrivals.contains(name))
            arrivals.append(name);
    EXPECT_EQ(arrivals, (QStringList{QVUserSettingsFileName, QVEQPresetsFileName, QVFoldersFileName}));
}

TEST_F(SettingsStore, ChangesAreSavedSoonAfterwardsWithoutWaitingForQuit)
{
    QV_SettingsController store;
    store.setup();
    EXPECT_FALSE(store.hasPendingSave());

    store.setValuesForInode({85, 0}, "42");
    store.setSortDescriptorForListID({"title", true}, "L");
    EXPECT_TRUE(store.hasPendingSave());
    EXPECT_FALSE(QFileInfo::exists(file(QVUserSettingsFileName))) << "not written on every change";
    // qWaitFor runs the event loop while it waits; a plain sleep would block this thread and keep
    // Qt timers from firing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file(QVUserSettingsFileName)); }, 3000));
    EXPECT_FALSE(QFileInfo::exists(file(QVEQPresetsFileName))) << "only what changed";
    EXPECT_EQ(userSettingsOnDisk().value("songSettings").toList().size(), 1);

    QVariantList presets = store.eqPresetArray();
    // toMap() returns a copy, so the edited map has to be put back into the list before the list
    // is handed to the store.
    QVariantMap first = presets[0].toMap();
    first["name"] = QStringLiteral("Renamed");
    presets[0] = first;
    store.setEqPresetArray(presets);
    store.setFolderDataArray({"/music"});
    // Two files are due here, so the wait is for the pending flag to clear rather than for one
    // file to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store.hasPendingSave(); }, 3000));
    EXPECT_EQ(QV_PropertyList::readArray(file(QVEQPresetsFileName))->value(0).toMap().value("name"), "Renamed");
    EXPECT_EQ(QV_PropertyList::readArray(file(QVFoldersFileName)).value(), (QVariantList{"/music"}));
}

TEST_F(SettingsStore, AFailedWriteKeepsThePreviousFileAndIsRetried)
{
    QV_SettingsController store;
    store.setup();
    store.setValuesForInode({85, 0}, "1");
    store.saveNow();
    const QVariantMap before = userSettingsOnDisk();

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error that the store can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Speed 90 differs from the default, so all 100 records are stored, even the one with pitch 0.
    // Together they need more than the 2048 bytes allowed.
    for (int i = 0; i < 100; ++i)
        store.setValuesForInode({90, float(i)}, QString::number(1000 + i));
    store.saveNow();
    // The limit applies to the whole process, so it is lifted before any check runs. The handler
    // is restored after it, so the signal stays ignored while the limit holds.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(userSettingsOnDisk(), before) << "the previous file is whole";
    // Nothing has changed since the failed save, so this writes only if the store still counts the
    // data as unsaved. The result is the first record plus the 100 new ones.
    store.saveNow();
    EXPECT_EQ(userSettingsOnDisk().value("songSettings").toList().size(), 101) << "retried";
}

TEST_F(SettingsStore, WithoutAProgramFolderNothingIsWrittenAndNothingFails)
{
    // A regular file occupies the folder's path, so the folder cannot be created.
    QFile blocker(home.programFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QV_SettingsController store;
    store.setup();
    EXPECT_TRUE(store.applicationSupportDirectory().isEmpty());
    EXPECT_FALSE(store.eqPresetArray().isEmpty()) << "presets from the shipped resource";
    // Without a folder the store still works in memory, and the save on quitting must leave the
    // blocking file in place.
    store.setValuesForInode({85, 0}, "1");
    EXPECT_TRUE(store.hasSettingsForInode("1"));
    store.appWillTerminate();
    EXPECT_TRUE(QFileInfo(home.programFolder()).isFile());
}
