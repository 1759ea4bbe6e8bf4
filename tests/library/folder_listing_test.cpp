// The subfolder listing shared by the folder outline and the browser, on real folders: what is
// listed, in what order, and the awkward folders that must neither hang nor crash it.
#include "library/QV_DirectoryItem.h"
#include "library/QV_FolderItem.h"
#include "library/QV_FolderItemListing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList namesOf(const std::vector<QV_FolderItemListing::Entry>& entries)
{
    QStringList names;
    for (const auto& entry : entries)
        names << QString::fromUtf8(entry.path.fileName());
    return names;
}

QV_NativePath native(const QString& path)
{
    return QV_NativePath::fromText(path);
}

void makeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    void mkdir(const QString& name) { ASSERT_TRUE(QDir().mkpath(path(name))); }

    QTemporaryDir dir;
};

TEST(NaturalOrder, ComparesDigitRunsByValueAndIgnoresCase)
{
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"Take 2", "Take 10", -1},
        {"take 10", "Take 9", 1},
        {"apple", "Banana", -1},
        {"Banana", "apple", 1},
        {"disc 007", "disc 7", 0},   // same value: falls back to exact text, still a strict order
        {"a", "a1", -1},
        {"Étude", "etude", 1},        // accents are letters of their own
        {"10 Blues", "9 Blues", 1},
        {"x", "x", 0},
    };
    for (const Case& c : cases) {
        int r = QV_FolderItemListing::naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        if (c.sign == 0 && QString::fromUtf8(c.a) != QString::fromUtf8(c.b))
            EXPECT_NE(sign, 0) << c.a << " vs " << c.b;
        else
            EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(FolderListingTest, ListsOnlyVisibleRealFoldersInNaturalOrder)
{
    for (const char* name : {"b", "A", "Take 10", "Take 2", ".hidden", "Swing.Band", "Session 3.pkg", "Tool.app", "Notes.txt.d"})
        mkdir(name);
    makeFile(path("file.mp3"));
    ASSERT_EQ(symlink(qPrintable(path("A")), qPrintable(path("link to A"))), 0);
    ASSERT_EQ(symlink(qPrintable(path("loop")), qPrintable(path("loop"))), 0); // ELOOP when followed
    ASSERT_EQ(symlink(qPrintable(path("missing")), qPrintable(path("dangling"))), 0);
    // A name that is not UTF-8 (as a Latin-1 file system or an old archive can hold).
    QByteArray latin1 = QFile::encodeName(dir.path()) + "/Caf\xe9";
    ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);
    ASSERT_EQ(mkfifo(qPrintable(path("pipe")), 0644), 0);

    auto entries = QV_FolderItemListing::list(native(dir.path()));
    // The Latin-1 name shows with a replacement character and keeps its bytes, so it opens.
    EXPECT_EQ(namesOf(entries), QStringList({"A", "b", "Caf\uFFFD", "Notes.txt.d", "Session 3.pkg", "Swing.Band",
                                             "Take 2", "Take 10", "Tool.app"}));
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[2].path.bytes(), latin1);
    for (const auto& entry : entries)
        EXPECT_FALSE(entry.hasSubfolders) << entry.path.bytes().toStdString();
    ::rmdir(latin1.constData()); // Qt's own clean-up cannot name it
}

TEST_F(FolderListingTest, KnowsWhichEntriesHaveSubfoldersOfTheirOwn)
{
    mkdir("with/inner");
    mkdir("only files");
    makeFile(path("only files/a.wav"));
    mkdir("only hidden/.cache");
    auto entries = QV_FolderItemListing::list(native(dir.path()));
    ASSERT_EQ(namesOf(entries), QStringList({"only files", "only hidden", "with"}));
    EXPECT_FALSE(entries[0].hasSubfolders);
    EXPECT_FALSE(entries[1].hasSubfolders);
    EXPECT_TRUE(entries[2].hasSubfolders);
}

TEST_F(FolderListingTest, UnreadableMissingAndVanishedFoldersListNothing)
{
    EXPECT_TRUE(QV_FolderItemListing::list(native(path("never there"))).empty());
    makeFile(path("a file"));
    EXPECT_TRUE(QV_FolderItemListing::list(native(path("a file"))).empty());

    // A folder asked about, then removed before it is listed.
    mkdir("gone/sub");
    QV_FolderItem item(QUrl::fromLocalFile(path("gone")), nullptr);
    EXPECT_TRUE(item.hasSubfolders());
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    EXPECT_EQ(item.numberOfChildren(), 0);
    EXPECT_FALSE(item.hasSubfolders());

    if (geteuid() == 0)
        return; // permissions do not stop the superuser
    mkdir("locked/sub");
    ASSERT_EQ(chmod(qPrintable(path("locked")), 0), 0);
    EXPECT_TRUE(QV_FolderItemListing::list(native(path("locked"))).empty());
    EXPECT_FALSE(QV_FolderItemListing::hasSubfolders(native(path("locked"))));
    chmod(qPrintable(path("locked")), 0755);
}

TEST(FolderListing, AHundredThousandEntriesAreListed)
{
    // Mostly files (which are passed over without a stat of their own), some folders among them.
    // Made in memory where there is a RAM file system: a disk takes seconds to write them.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? "/dev/shm/qv-listing-XXXXXX" : QDir::tempPath() + "/qv-listing-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    QByteArray big = QFile::encodeName(dir.path());
    for (int i = 0; i < 100000; ++i) {
        QByteArray name = big + "/track " + QByteArray::number(i) + ".mp3";
        int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    for (int i = 1; i <= 300; ++i)
        ASSERT_EQ(::mkdir(big + "/Session " + QByteArray::number(i), 0755), 0);
    auto entries = QV_FolderItemListing::list(native(dir.path()));
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_TRUE(entries.front().path.bytes().endsWith("/Session 1"));
    EXPECT_TRUE(entries[1].path.bytes().endsWith("/Session 2"));
    EXPECT_TRUE(entries.back().path.bytes().endsWith("/Session 300"));
}

TEST_F(FolderListingTest, FolderItemKeepsItsListingUntilReset)
{
    mkdir("root/x/y");
    QV_FolderItem root(QUrl::fromLocalFile(path("root") + "/"), nullptr);
    EXPECT_EQ(root.itemID(), path("root")); // no trailing slash
    EXPECT_EQ(root.itemName(), "root");
    EXPECT_TRUE(root.isRemovable());
    ASSERT_EQ(root.numberOfChildren(), 1);
    QV_FolderItem* x = root.childAtIndex(0);
    EXPECT_EQ(x->itemID(), path("root/x"));
    EXPECT_EQ(x->parent(), &root);
    EXPECT_FALSE(x->isRemovable());
    EXPECT_EQ(root.indexOfChild(x), 0);

    mkdir("root/w");
    EXPECT_EQ(root.numberOfChildren(), 1); // kept until reset
    root.resetChildren();
    ASSERT_EQ(root.numberOfChildren(), 2);
    EXPECT_EQ(root.childAtIndex(0)->itemName(), "w");
    EXPECT_EQ(root.childAtIndex(5), nullptr);
}

TEST_F(FolderListingTest, FolderItemStyleFollowsReachability)
{
    QV_FolderItem item(QUrl::fromLocalFile(path("later")), nullptr);
    EXPECT_FALSE(item.isReachable());
    EXPECT_EQ(item.itemFont().style(), QFont::StyleOblique);
    EXPECT_EQ(item.itemColor(), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
    mkdir("later");
    EXPECT_TRUE(item.isReachable()); // asked at every call
    EXPECT_EQ(item.itemFont().style(), QFont::StyleNormal);
    EXPECT_EQ(item.itemColor(), QColor(Qt::black));
}

TEST_F(FolderListingTest, DirectoryItemNamesAndIcons)
{
    mkdir("Music/Scales");
    QV_DirectoryItem music(QUrl::fromLocalFile(path("Music")), nullptr);
    EXPECT_EQ(music.name(), "Music");
    EXPECT_FALSE(music.isVolume());
    EXPECT_FALSE(music.icon().isNull());
    ASSERT_EQ(music.numberOfChildren(), 1);
    EXPECT_EQ(music.childAtIndex(0)->name(), "Scales");
    EXPECT_EQ(music.childAtIndex(0)->parent(), &music);

    QV_DirectoryItem volume(QUrl::fromLocalFile(path("Music")), nullptr);
    volume.setIsVolume(true);
    volume.setVolumeName("Practice Stick");
    EXPECT_EQ(volume.name(), "Practice Stick");
}

TEST_F(FolderListingTest, BackgroundListingDeliversOnTheMainThread)
{
    mkdir("bg/one");
    mkdir("bg/two");
    std::vector<QV_FolderItemListing::Entry> got;
    bool called = false;
    QObject context;
    bool now = QV_FolderItemListing::listInBackground(&context, native(path("bg")), 0, [&](const auto& entries) {
        got = entries;
        called = true;
    });
    if (!now)
        EXPECT_FALSE(called); // not before the event loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    EXPECT_EQ(namesOf(got), QStringList({"one", "two"}));
}

} // namespace
