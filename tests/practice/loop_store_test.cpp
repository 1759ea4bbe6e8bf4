// Loops.plist: saved loops by fingerprint, written atomically soon after a change and at quit,
// and a hand-edited or broken file read as far as it makes sense without losing good loops.
#include "platform/plist/QV_PropertyList.h"
#include "practice/QV_LoopStore.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Loops go into a store under a fingerprint, the store writes Loops.plist in a temporary folder,
// and the tests read that file directly or through a second store. A change is written after a
// short delay, and appWillTerminate() writes it at once, so tests that do not want to wait call
// that before reading. Other tests start from a file written by hand and check both what the store
// shows and what it writes back. setup() reads the file, so it has to be in place before that
// call.
class LoopStore : public ::testing::Test {
protected:
    // The folder is made first because several tests write Loops.plist themselves before a store
    // has run.
    void SetUp() override { QDir().mkpath(folder()); }
    QString folder() const { return home.programFolder(); }
    QString path() const { return folder() + "/" + QVLoopsFileName; }
    // A missing file or one that is no dictionary reads as an empty map, so a lookup in it simply
    // finds nothing.
    QVariantMap onDisk() const { return QV_PropertyList::readDictionary(path()).value_or(QVariantMap()); }
    void writeRaw(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    qvtest::TempHome home;
};

// Sets the name and the two times in seconds and leaves the other fields at their defaults, which
// is how a loop without its own speed and pitch is made.
QV_SavedLoop loop(const QString& name, double start, double end)
{
    QV_SavedLoop l;
    l.name = name;
    l.start = start;
    l.end = end;
    return l;
}

TEST_F(LoopStore, LoopsAreSavedSoonAfterAChangeAndReadBackAfterARestart)
{
    QV_LoopStore store;
    store.setup(folder());
    QV_SavedLoop first = loop("Verse", 12.5, 20.25);
    first.leadIn = 2.0;
    first.gap = 1.5;
    first.speed = 80.0f;
    first.pitch = -100.0f;
    // The second loop has no name. One loop stands before it, and although Verse carries no number
    // the new one becomes Loop 2.
    store.setLoopsForFingerprint({first, loop(QString(), 30, 31)}, "fp1");
    EXPECT_TRUE(store.file().hasPendingSave());
    EXPECT_FALSE(QFile::exists(path())) << "not written in the same breath";
    // The delayed save needs a running event loop, which this macro keeps going while it polls.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path()), 3000);

    const QVariantList records = onDisk().value("fp1").toList();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toMap(), (QVariantMap{{"name", "Verse"}, {"start", 12.5}, {"end", 20.25}, {"leadIn", 2.0},
                                               {"gap", 1.5}, {"speed", 80.0}, {"pitch", -100.0}}));
    EXPECT_EQ(records[1].toMap().value("name").toString(), "Loop 2") << "an unnamed loop gets the next default name";
    EXPECT_FALSE(records[1].toMap().contains("speed")) << "speed and pitch only when saved with the loop";

    QV_LoopStore again;
    again.setup(folder());
    const QList<QV_SavedLoop> loops = again.loopsForFingerprint("fp1");
    ASSERT_EQ(loops.size(), 2);
    // The whole loop is compared, so a field that is lost or rounded on its way through the file
    // shows up here.
    EXPECT_EQ(loops[0], first);
    EXPECT_TRUE(again.loopsForFingerprint("other").isEmpty());

    again.setLoopsForFingerprint({}, "fp1");
    // Writes the pending change now; without it the file would still hold the old entry when it is
    // read on the next line.
    again.appWillTerminate();
    EXPECT_FALSE(onDisk().contains("fp1")) << "a song without loops leaves no entry";
}

TEST_F(LoopStore, DefaultNamesCountOnPastTheNamesInUse)
{
    EXPECT_EQ(QV_LoopStore::nextDefaultName({}), "Loop 1");
    EXPECT_EQ(QV_LoopStore::nextDefaultName({loop("Loop 1", 0, 1)}), "Loop 2");
    // A free lower number is not reused: with Loop 2 alone in the list the next name is Loop 3,
    // not Loop 1.
    EXPECT_EQ(QV_LoopStore::nextDefaultName({loop("Loop 2", 0, 1)}), "Loop 3");
    EXPECT_EQ(QV_LoopStore::nextDefaultName({loop("Chorus", 0, 1), loop("Loop 3", 0, 1)}), "Loop 4");
}

// Each hand-edited record, what the store makes of it (nothing: not shown, but kept in the file).
struct BadRecordCase {
    const char* what;
    QVariantMap record;
    std::optional<QV_SavedLoop> read;
};

// Builds the loop expected from a record named L. Lead-in and gap default to zero, which is also
// what unusable values for them are read as.
QV_SavedLoop withTimes(double start, double end, double leadIn = 0, double gap = 0)
{
    QV_SavedLoop l = loop("L", start, end);
    l.leadIn = leadIn;
    l.gap = gap;
    return l;
}

TEST_F(LoopStore, AHandEditedFileIsReadAsFarAsItMakesSense)
{
    const double inf = INFINITY;
    // The order matters further down: the first record is copied as the duplicate, and the fifth,
    // with a text time, is looked up by its index after the save.
    const BadRecordCase cases[] = {
        {"good", {{"name", "L"}, {"start", 1.0}, {"end", 2.0}}, withTimes(1, 2)},
        {"integers", {{"name", "L"}, {"start", 1}, {"end", 2}}, withTimes(1, 2)},
        {"B before A: swapped", {{"name", "L"}, {"start", 5.0}, {"end", 2.0}}, withTimes(2, 5)},
        {"negative start: 0", {{"name", "L"}, {"start", -3.0}, {"end", 2.0}}, withTimes(0, 2)},
        {"text time: no loop", {{"name", "L"}, {"start", "1.0"}, {"end", 2.0}}, std::nullopt},
        {"missing end: no loop", {{"name", "L"}, {"start", 1.0}}, std::nullopt},
        {"infinite end: no loop", {{"name", "L"}, {"start", 1.0}, {"end", inf}}, std::nullopt},
        {"bad lead-in and gap: 0", {{"name", "L"}, {"start", 1.0}, {"end", 2.0}, {"leadIn", "x"}, {"gap", -4.0}},
         withTimes(1, 2)},
        {"long lead-in and gap: the longest", {{"name", "L"}, {"start", 1.0}, {"end", 2.0}, {"leadIn", 99.0}, {"gap", 99.0}},
         withTimes(1, 2, QV_SavedLoop::kMaxLeadInSeconds, QV_SavedLoop::kMaxGapSeconds)},
    };
    for (const BadRecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QV_SavedLoop> read = QV_SavedLoop::fromRecord(c.record);
        // Stops this test if one side has a loop and the other has none, so both are known to hold
        // a value when they are compared below.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (read) {
            EXPECT_EQ(*read, *c.read);
        }
    }

    // The same records in one file, with a duplicate name, a song entry that is no array and an
    // unknown key: good loops are shown, the rest is written back as it was.
    QVariantList records;
    for (const BadRecordCase& c : cases)
        records.append(c.record);
    QVariantMap duplicate = cases[0].record;
    // A key the store does not know. It has to travel with its loop in otherKeys so that a later
    // save can put it back.
    duplicate.insert("colour", "red");
    records.append(duplicate);
    records.append(QStringLiteral("not a loop"));
    ASSERT_TRUE(QV_PropertyList::writeFile(QVariantMap{{"fp", records}, {"odd", 7}}, path()));

    QV_LoopStore store;
    store.setup(folder());
    const QList<QV_SavedLoop> loops = store.loopsForFingerprint("fp");
    // Nine records less the three that make no loop give six, and the duplicate makes seven. The
    // text entry is not shown.
    ASSERT_EQ(loops.size(), 7);
    EXPECT_EQ(loops[6].name, "L") << "duplicate names are kept";
    EXPECT_EQ(loops[6].otherKeys.value("colour").toString(), "red");

    store.setLoopsForFingerprint(loops.mid(0, 1), "fp"); // the user deletes all but the first
    store.appWillTerminate();
    const QVariantMap file = onDisk();
    EXPECT_EQ(file.value("odd").toInt(), 7);
    const QVariantList written = file.value("fp").toList();
    ASSERT_EQ(written.size(), 1 + 3 + 1) << "one loop, then the three records that make no loop and the text";
    // The kept records follow the loops in their old order, so the one with the text time comes
    // first, with its start still a string.
    EXPECT_EQ(written[1].toMap(), cases[4].record);
}

TEST_F(LoopStore, ABrokenFileIsKeptAsideAndNotOverwritten)
{
    // The XML breaks off inside a key, so no part of it can be read as a property list, although
    // it names the fingerprint asked for below.
    const QByteArray broken = "<?xml version=\"1.0\"?><plist><dict><key>fp</key><array><dict><key>start";
    writeRaw(broken);
    QV_LoopStore store;
    store.setup(folder());
    EXPECT_TRUE(store.loopsForFingerprint("fp").isEmpty());
    const QString aside = folder() + "/Loops (unreadable).plist";
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);

    store.setLoopsForFingerprint({loop("New", 1, 2)}, "fp");
    store.appWillTerminate();
    // The new loop goes into a new Loops.plist under the usual name, apart from the file that was
    // set aside.
    EXPECT_EQ(onDisk().value("fp").toList().size(), 1);

    // A property list of the wrong kind is kept aside too.
    ASSERT_TRUE(QV_PropertyList::writeFile(QVariantList{1, 2}, path()));
    QV_LoopStore other;
    other.setup(folder());
    EXPECT_TRUE(other.loopsForFingerprint("fp").isEmpty());
    EXPECT_EQ(QV_PropertyList::readFile(aside).value_or(QVariant()), QVariant(QVariantList{1, 2}));
    // The file is moved, not copied, and reading alone does not create a new one in its place.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LoopStore, ALoopLongerThanItsSongIsClampedToIt)
{
    const QV_SavedLoop l = loop("L", 100, 250).clampedToLength(180);
    EXPECT_EQ(l.start, 100);
    EXPECT_EQ(l.end, 180);
    // Both times lie past 180 s. The start is pulled back to the song's end as well, so no time in
    // the song is left to loop.
    EXPECT_EQ(loop("L", 200, 250).clampedToLength(180).start, 180);
}

} // namespace
