// The directory browser popover: its top level (home first, then "/" and the other volumes), its
// lazily listed subfolders and the confirm button that follows the selection. Volume cases mount
// real file systems and need the superuser; they are skipped otherwise.
#include "library/QV_BrowserButton.h"
#include "library/QV_BrowserController.h"
#include "support/temp_home.h"
#include "ui/QV_PopoverViewController.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A bind mount of a fresh folder under parent (/mnt, where a user's disks are mounted, unless
// told otherwise); undone at the end.
class ScratchVolume {
public:
    explicit ScratchVolume(bool readOnly, const QString& parent = "/mnt")
        : _source(QDir::tempPath() + "/qv-volume-src-XXXXXX"), _target(parent + "/qv-volume-XXXXXX")
    {
        // QTemporaryDir creates both folders in the initializer list, so a parent that cannot be
        // written to is noticed here. Returning early leaves _mounted false and _error empty: ok()
        // is false, yet error() has nothing to say.
        if (!_source.isValid() || !_target.isValid())
            return;
        // The mount shows this folder as the volume's only child, which is the 1 that the volume
        // test expects from numberOfChildren().
        QDir().mkpath(_source.path() + "/Recordings");
        QByteArray source = QFile::encodeName(_source.path()), target = QFile::encodeName(_target.path());
        if (mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
            _error = strerror(errno);
            return;
        }
        _mounted = true;
        // Linux ignores MS_RDONLY on the call that creates a bind mount, so read-only takes this
        // second, remounting call. If it fails, _mounted stays true so that the destructor still
        // unmounts, while _error makes ok() false.
        if (readOnly && mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            _error = strerror(errno);
    }
    // A destructor's body runs before its members are destroyed, so the mount is gone by the time
    // QTemporaryDir deletes _target. Still mounted, that deletion would work on the source's
    // contents and could not remove the busy mount point.
    ~ScratchVolume()
    {
        if (_mounted)
            umount(QFile::encodeName(_target.path()).constData());
    }
    bool ok() const { return _mounted && _error.isEmpty(); }
    QString error() const { return _error; }
    QString path() const { return _target.path(); }

private:
    QTemporaryDir _source, _target;
    bool _mounted = false;
    QString _error;
};

// Keeps the order of rootItemArray(), so a position in the result can be used as an index into
// that array.
QStringList topLevelPaths(const QV_BrowserController& browser)
{
    QStringList paths;
    for (const auto& item : browser.rootItemArray())
        paths << item->url().toLocalFile();
    return paths;
}

// The view, button and browser pointers are found through the popover and are good only while it
// lives; openPopover() sets them anew each time. home is declared first and so outlives the other
// members.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Home gets four folders but only three visible ones, since .config starts with a dot. The
        // tests below rely on the sorted rows Documents (0), Music (1) and Session.band (2).
        for (const char* folder : {"Music/Etudes", "Documents", ".config/quaverly", "Session.band/Media"})
            ASSERT_TRUE(QDir().mkpath(home.home() + "/" + folder));
        QV_BrowserController::registerPopoverLayout();
    }

    // Opens the popover the way the folder source does and finds its parts.
    void openPopover()
    {
        popover = new QV_PopoverViewController("BrowserPopover");
        view = popover->findChild<QTreeView*>("browserOutlineView");
        button = qobject_cast<QV_BrowserButton*>(popover->okButton());
        // Checked before view is dereferenced for its model. ASSERT_NE returns from the enclosing
        // function, which is why this helper returns void.
        ASSERT_NE(view, nullptr);
        ASSERT_NE(button, nullptr);
        browser = qobject_cast<QV_BrowserController*>(view->model());
        ASSERT_NE(browser, nullptr);
        popover->show();
    }
    // The QPointer turns null when the popover is destroyed, so this deletes nothing when no
    // popover was opened or when the test has already deleted it.
    void TearDown() override { delete popover.data(); }

    qvtest::TempHome home;
    QPointer<QV_PopoverViewController> popover;
    QTreeView* view = nullptr;
    QV_BrowserButton* button = nullptr;
    QV_BrowserController* browser = nullptr;
};

TEST_F(BrowserTest, HomeComesFirstAndExpandsIntoItsVisibleFolders)
{
    openPopover();
    ASSERT_GE(browser->rowCount(), 1);
    QModelIndex homeRow = browser->index(0, 0);
    EXPECT_EQ(topLevelPaths(*browser).front(), home.home());
    EXPECT_EQ(browser->data(homeRow).toString(), QDir(home.home()).dirName());
    EXPECT_FALSE(browser->data(homeRow, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(browser->rootItemArray().front()->isVolume());
    // Asked before the row is expanded: the view needs the answer to offer an expander at all, and
    // the children are listed only on demand.
    EXPECT_TRUE(browser->hasChildren(homeRow));

    view->expand(homeRow);
    // Expanding starts the listing, whose rows may arrive through the event loop, so the test
    // spins the loop for up to five seconds instead of reading the count at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->rowCount(homeRow) == 3; }, 5000));
    EXPECT_EQ(browser->data(browser->index(0, 0, homeRow)).toString(), "Documents");
    QModelIndex music = browser->index(1, 0, homeRow);
    EXPECT_EQ(browser->data(music).toString(), "Music");
    EXPECT_TRUE(browser->hasChildren(music));
    EXPECT_FALSE(browser->hasChildren(browser->index(0, 0, homeRow))); // Documents has none
    EXPECT_EQ(browser->data(browser->index(2, 0, homeRow)).toString(), "Session.band"); // a folder like any

    // The whole file system comes next.
    ASSERT_GE(browser->rowCount(), 2);
    EXPECT_EQ(topLevelPaths(*browser).at(1), "/");
    EXPECT_EQ(browser->data(browser->index(1, 0)).toString(), QV_BrowserController::volumeName(QStorageInfo("/")));
}

TEST_F(BrowserTest, ConfirmButtonFollowsTheSelectionAtAnyDepth)
{
    openPopover();
    EXPECT_FALSE(browser->hasSelection());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->browserOutlineView(), view);

    QModelIndex homeRow = browser->index(0, 0);
    view->expand(homeRow);
    // The wait has to come before index(1, 0, homeRow), which has no row to refer to until home's
    // folders are in. Music is loaded separately and needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->rowCount(homeRow) == 3; }, 5000));
    QModelIndex music = browser->index(1, 0, homeRow);
    view->expand(music);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->rowCount(music) == 1; }, 5000));
    QModelIndex etudes = browser->index(0, 0, music);

    view->selectionModel()->setCurrentIndex(etudes, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(browser->hasSelection());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(browser->selectedItem()->url().toLocalFile(), home.home() + "/Music/Etudes");

    // clearSelection() leaves the current index on Etudes, so the button must follow the selection
    // itself and not the current row.
    view->selectionModel()->clearSelection();
    EXPECT_FALSE(button->isEnabled());
    view->selectionModel()->setCurrentIndex(homeRow, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(button->isEnabled());
}

TEST(BrowserVolumes, EveryPlaceAUserKnowsIsOfferedButNoPseudoFileSystemOrSnap)
{
    qvtest::TempHome home;
    const QString shares = QString("/run/user/%1/gvfs").arg(getuid());
    struct Case {
        QString mountPoint;
        QByteArray type;
        bool readOnly;
        bool offered;
    };
    // The type alone does not decide. tmpfs is offered at /tmp but not at /run, vfat under /media
    // but not at /boot/efi, and overlay at "/" but not under Docker's folder. Read-only likewise:
    // iso9660 and udf pass, ext4 does not.
    const Case cases[] = {
        {"/", "ext4", false, true},
        {"/", "overlay", false, true},
        {"/srv", "xfs", false, true},
        {"/srv/music", "nfs4", false, true},
        {"/opt", "ext4", false, true},
        {"/var", "btrfs", false, true},
        {"/tmp", "tmpfs", false, true},
        {"/data", "ext4", false, true},
        {"/media/anna/STICK", "vfat", false, true},
        {"/run/media/anna/STICK", "exfat", false, true},
        {shares, "fuse.gvfsd-fuse", false, true},
        {"/mnt/nas", "cifs", false, true},
        {"/media/cdrom", "iso9660", true, true}, // a music disc, read-only as all discs are
        {"/media/dvd", "udf", true, true},
        {"/mnt/image", "ext4", true, false}, // a read-only disk image
        {"/proc", "proc", false, false},
        {"/sys", "sysfs", false, false},
        {"/sys/fs/cgroup", "tmpfs", false, false},
        {"/dev", "devtmpfs", false, false},
        {"/dev/shm", "tmpfs", false, false},
        {"/run", "tmpfs", false, false},
        {"/run/lock", "tmpfs", false, false},
        {QString("/run/user/%1").arg(getuid()), "tmpfs", false, false},
        {QString("/run/user/%1/doc").arg(getuid()), "fuse.portal", false, false},
        {"/boot/efi", "vfat", false, false},
        {"/snap/core22/1380", "squashfs", true, false},
        {"/snap/firefox/4", "fuse.snapfuse", false, false},
        {"/var/lib/docker/overlay2/0123/merged", "overlay", false, false},
        {home.home(), "ext4", false, false}, // already the first entry
    };
    // isUserMount() is given plain values, so none of these mounts has to exist and no superuser
    // is needed.
    for (const Case& c : cases)
        EXPECT_EQ(QV_BrowserController::isUserMount(c.mountPoint, c.type, c.readOnly), c.offered)
            << qPrintable(c.mountPoint) << " " << c.type.constData();
    // The mounts of the machine running the test are unknown, so the real list is checked only for
    // what must be absent everywhere.
    for (const QStorageInfo& volume : QV_BrowserController::userVolumes())
        EXPECT_FALSE(volume.rootPath().startsWith("/proc") || volume.rootPath().startsWith("/sys"))
            << qPrintable(volume.rootPath());
}

TEST_F(BrowserTest, WritableVolumesFollowHomeAndReadOnlyOnesAreLeftOut)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs the superuser";
    // These are mounted before openPopover() because the top level is built when the popover
    // opens.
    ScratchVolume stick(false), disc(true), served(false, "/srv");
    if (!stick.ok() || !disc.ok() || !served.ok())
        GTEST_SKIP() << "bind mounts are not allowed here: " << qPrintable(stick.error() + disc.error());

    openPopover();
    QStringList paths = topLevelPaths(*browser);
    EXPECT_EQ(paths.front(), home.home());
    EXPECT_TRUE(paths.contains(served.path())); // a data disk under /srv is the user's too
    int stickRow = int(paths.indexOf(stick.path()));
    // indexOf() gives -1 for a missing path and 0 is home's row, so this one check covers both
    // presence and coming after home.
    ASSERT_GT(stickRow, 0);
    EXPECT_FALSE(paths.contains(disc.path()));
    const auto& item = browser->rootItemArray()[size_t(stickRow)];
    EXPECT_TRUE(item->isVolume());
    EXPECT_EQ(item->name(), QV_BrowserController::volumeName(QStorageInfo(stick.path())));
    EXPECT_FALSE(item->name().isEmpty());
    EXPECT_EQ(item->numberOfChildren(), 1);

    // A volume mounted while the popover is open shows up at the next opening only.
    ScratchVolume late(false);
    ASSERT_TRUE(late.ok());
    browser->completeSetup(); // a second call builds nothing
    EXPECT_FALSE(topLevelPaths(*browser).contains(late.path()));
    // The old popover goes first, taking its model with it. Until openPopover() has run again,
    // view, button and browser point at destroyed objects.
    delete popover.data();
    openPopover();
    EXPECT_TRUE(topLevelPaths(*browser).contains(late.path()));
}

} // namespace
