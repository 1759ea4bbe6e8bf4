// The folder tab on real folders in a temporary home: the roots from "Folders.plist", the outline
// and its selection, the add and remove flows, the remembered selection, mount changes.
#include "library/QV_BrowserButton.h"
#include "library/QV_BrowserController.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_TrackController.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the folder outline against real directories in a temporary home and checks what it shows,
// selects and stores. The fixture builds the directory tree, and start() writes the root list and
// then wires settings, tracks and outline together in that order. Tests act through clicks,
// expansions, direct calls and posted mount notifications. They compare up to four separate
// records: the view's selection, the controller's own selected folder, the root list held by the
// settings, and the "folderPath" default. Song lists load in the background, so
// waitForPendingLoad() has to come before a check on freshly loaded content.
const QColor darkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);

// Everything on disk is created under the temporary home, so a test may rename, delete or
// re-permission folders freely. The view and the button are children of the window and are owned
// by it.
class FolderSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A ends up with six direct entries once the file and the link below are added: x, .x,
        // Pkg.app, .hidden, notes.txt and "link to B". Only x and Pkg.app are expected in the
        // outline. Elsewhere lies beside the usual roots, for cases that need a folder under no
        // root.
        for (const char* folder : {"A/x/y", "A/.x/y", "A/Pkg.app/Contents", "A/.hidden", "B", "Elsewhere/z"})
            mkdir(folder);
        touch("A/notes.txt");
        // The link points at a real, visible folder, so only its being a link can keep it out of
        // the outline.
        ASSERT_EQ(symlink(qPrintable(path("B")), qPrintable(path("A/link to B"))), 0);
        // The helper returns an empty text on success and a description otherwise, so comparing
        // with "" prints the reason when it fails.
        ASSERT_EQ(qvtest::writeToneFile(path("A/x/y/scale.wav"), {}), "");
        window.resize(300, 400);
        anchor = new QPushButton("+", &window);
        view = new QTreeView(&window);
        view->setGeometry(0, 40, 300, 360);
        // The defaults are one object reached through a static accessor. Clearing the key makes
        // each test begin with no remembered folder, whatever ran before it in the same process.
        defaults().removeObjectForKey("folderPath");
    }

    QString path(const QString& relative) const { return home.home() + "/" + relative; }
    // ASSERT macros need a function returning void, and a failure ends only this helper, not the
    // test that called it. Parent folders are created as needed, and an existing folder counts as
    // success.
    void mkdir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    void touch(const QString& relative)
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static QV_UserDefaults& defaults() { return QV_UserDefaults::standardUserDefaults(); }

    // Writes "Folders.plist" and starts the controllers the way the window layout does.
    void start(const QVariantList& entries)
    {
        ASSERT_TRUE(QDir().mkpath(home.programFolder()));
        // The list must be on disk before settings.setup(), and the outline must have its
        // settings, tracks and view before its own setup(). The window is shown last so that rows
        // have real positions for the mouse clicks.
        ASSERT_TRUE(QV_PropertyList::writeFile(entries, home.programFolder() + "/Folders.plist"));
        settings.setup();
        tracks.setSettings(&settings);
        tracks.setup();
        folders.setSettings(&settings);
        folders.setTracks(&tracks);
        folders.setFolderOutlineView(view);
        folders.setup();
        window.show();
    }

    QStringList rootPaths() const
    {
        // Reads the roots from the outline's model, in display order. Comparing this with
        // storedEntries(), which reads the settings, tells whether a change reached both places.
        QStringList paths;
        for (const auto& root : folders.rootItemArray())
            paths << root->itemID();
        return paths;
    }
    QStringList storedEntries() const
    {
        QStringList paths;
        for (const QVariant& entry : settings.folderDataArray())
            paths << entry.toString();
        return paths;
    }
    QString selectedPath() const
    {
        // Asks the view rather than the controller's selectedFolder(), so tests can detect the two
        // disagreeing. An empty result means that no row is selected.
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : folders.itemForIndex(rows.first())->itemID();
    }
    QModelIndex rowOf(const QString& relative) const
    {
        // Walks the model depth first and compares full paths. It finds only folders the model
        // already reports as rows, so parents are opened first with expandRow(). The index stays
        // invalid when nothing matches.
        QModelIndex found;
        // A std::function captured by reference lets the lambda call itself for the children; an
        // auto lambda could not name itself here.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < folders.rowCount(parent); ++r) {
                QModelIndex index = folders.index(r, 0, parent);
                if (folders.itemForIndex(index)->itemID() == path(relative))
                    found = index;
                walk(index);
            }
        };
        walk({});
        return found;
    }
    // Opens a row as the user does and waits for its subfolders.
    QModelIndex expandRow(const QString& relative)
    {
        QModelIndex index = rowOf(relative);
        view->expand(index);
        // Listing may finish after expand() returns, so this runs the event loop until the folder
        // says it is listed, for five seconds at most. The result is not returned, so a timeout
        // shows in the caller's next check.
        QTest::qWaitFor([&] { return folders.itemForIndex(index)->isListed(); }, 5000);
        return index;
    }
    void click(const QModelIndex& index)
    {
        // visualRect() is in viewport coordinates, which is why the click goes to the viewport and
        // not to the view. The row must be laid out, with its parents open, or the rectangle is
        // empty.
        QRect rect = view->visualRect(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Members are destroyed in reverse order: the three controllers first, then the window with
    // its view, and the temporary home last. Moving the home further down would delete the folders
    // while controllers still refer to them.
    qvtest::TempHome home;
    QWidget window;
    QPushButton* anchor = nullptr;
    QTreeView* view = nullptr;
    QV_SettingsController settings;
    QV_TrackController tracks;
    QV_FolderSourceController folders;
};

TEST_F(FolderSourceTest, TwoRootsInOrderAndRemovingTheFirstThroughItsPopover)
{
    start({path("A"), path("B")});
    EXPECT_EQ(rootPaths(), QStringList({path("A"), path("B")}));
    EXPECT_EQ(folders.data(folders.index(0, 0)).toString(), "A");
    EXPECT_TRUE(selectedPath().isEmpty());

    // The notification goes out after "folderPath" is stored and before the scan.
    QString folderPathAtPost, listAtPost;
    // The observer is the connection's context object. It is declared after the two strings and
    // dies before them, which cuts the connection before the lambda's references dangle; the
    // controller itself outlives the test body.
    QObject observer;
    QObject::connect(&folders, &QV_FolderSourceController::folderSelected, &observer, [&] {
        folderPathAtPost = defaults().stringForKey("folderPath");
        listAtPost = tracks.listID();
    });
    click(folders.index(0, 0));
    EXPECT_EQ(selectedPath(), path("A"));
    EXPECT_EQ(folderPathAtPost, path("A"));
    EXPECT_NE(listAtPost, path("A"));
    tracks.waitForPendingLoad();
    EXPECT_EQ(tracks.listID(), path("A"));
    EXPECT_TRUE(folders.isRemoveAvailable());

    // A first argument of 0 asks to remove the selected root, while 1, used by the next test,
    // opens the browser for adding.
    folders.addRemoveButtonPressed(0, anchor);
    ASSERT_TRUE(folders.popover());
    EXPECT_EQ(folders.popover()->messageField()->text(), "Remove folder 'A'?\nIts files stay on the disk.");
    folders.popover()->okButton()->click();
    EXPECT_EQ(rootPaths(), QStringList({path("B")}));
    EXPECT_EQ(storedEntries(), QStringList({path("B")}));
    // isValid() separates an absent key from one that holds an empty text. Removing the selected
    // root must drop the key altogether.
    EXPECT_FALSE(defaults().objectForKey("folderPath").isValid());
    EXPECT_TRUE(selectedPath().isEmpty());
    EXPECT_EQ(folders.selectedFolder(), nullptr);
    EXPECT_FALSE(folders.isRemoveAvailable());
    // Closing may destroy the popover or only hide it; both are accepted.
    EXPECT_TRUE(!folders.popover() || !folders.popover()->isVisible());
    EXPECT_EQ(tracks.listID(), path("A")); // the list stays until something else is selected
}

TEST_F(FolderSourceTest, AddingThroughTheBrowserAppendsAndSelectsAndARepeatAddsNothing)
{
    start({path("A")});
    // Opens the browser, chooses home/B and confirms.
    auto chooseB = [&] {
        folders.addRemoveButtonPressed(1, anchor);
        ASSERT_TRUE(folders.popover());
        auto* button = qobject_cast<QV_BrowserButton*>(folders.popover()->okButton());
        ASSERT_TRUE(button);
        QTreeView* browserView = button->browserOutlineView();
        ASSERT_TRUE(browserView);
        // Nothing is chosen yet, so the button must be disabled. It becomes enabled only through
        // the selection made below.
        EXPECT_FALSE(button->isEnabled());
        auto* browser = qobject_cast<QV_BrowserController*>(browserView->model());
        QModelIndex homeRow = browser->index(0, 0);
        browserView->expand(homeRow);
        // The home's children arrive after the expansion, so row 1 cannot be asked for before the
        // row count rises.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser->rowCount(homeRow) > 0; }, 5000));
        QModelIndex rowB = browser->index(1, 0, homeRow); // A, B, Elsewhere
        // Confirms the assumed position, so that a changed sort order or fixture tree fails here
        // and not later with the wrong folder added.
        ASSERT_EQ(browser->data(rowB).toString(), "B");
        browserView->selectionModel()->setCurrentIndex(rowB, QItemSelectionModel::ClearAndSelect);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    };
    chooseB();

    EXPECT_EQ(rootPaths(), QStringList({path("A"), path("B")}));
    EXPECT_EQ(storedEntries(), QStringList({path("A"), path("B")}));
    EXPECT_EQ(selectedPath(), path("B"));
    EXPECT_EQ(defaults().stringForKey("folderPath"), path("B"));
    tracks.waitForPendingLoad();
    EXPECT_EQ(tracks.listID(), path("B"));
    EXPECT_TRUE(!folders.popover() || !folders.popover()->isVisible());

    // Both calls name a folder that is already a root, the second with a trailing slash. Paths
    // have to be normalized before they are compared, or "A/" would become a third root.
    folders.addDirectoryToFolderList(QUrl::fromLocalFile(path("A")));
    folders.addDirectoryToFolderList(QUrl::fromLocalFile(path("A") + "/"));
    EXPECT_EQ(rootPaths(), QStringList({path("A"), path("B")}));

    // Choosing a folder that is already a root selects that root and adds nothing.
    click(rowOf("A"));
    // A was selected just before, so B being selected afterwards can only come from this second
    // pass through the browser.
    chooseB();
    EXPECT_EQ(rootPaths(), QStringList({path("A"), path("B")}));
    EXPECT_EQ(storedEntries(), rootPaths());
    EXPECT_EQ(selectedPath(), path("B"));
}

TEST_F(FolderSourceTest, ASelectedSubfolderCannotBeRemovedButAddingStillWorks)
{
    start({path("A"), path("B")});
    // Attached after start(), so it records only what the steps below cause. The checks read the
    // last value and not the number of emissions.
    QSignalSpy removable(&folders, &QV_FolderSourceController::removeAvailableChanged);
    expandRow("A");
    click(rowOf("A/x"));
    EXPECT_EQ(selectedPath(), path("A/x"));
    EXPECT_FALSE(folders.isRemoveAvailable());
    ASSERT_FALSE(removable.isEmpty());
    EXPECT_FALSE(removable.last().at(0).toBool());

    // With a subfolder selected, the request to remove is ignored before any question is shown.
    folders.addRemoveButtonPressed(0, anchor);
    EXPECT_FALSE(folders.popover());
    folders.removeOkButtonPressed(); // even a stray confirmation removes nothing
    EXPECT_EQ(rootPaths().size(), 2);

    // This path does not go through the browser's confirmation, so storeFolders() is called
    // explicitly before the settings are compared with the outline.
    folders.addDirectoryToFolderList(QUrl::fromLocalFile(path("Elsewhere")));
    folders.storeFolders();
    EXPECT_EQ(rootPaths(), QStringList({path("A"), path("B"), path("Elsewhere")}));
    EXPECT_EQ(storedEntries(), rootPaths());

    click(rowOf("B"));
    EXPECT_TRUE(folders.isRemoveAvailable());
    EXPECT_TRUE(removable.last().at(0).toBool());
}

TEST_F(FolderSourceTest, EveryVisibleFolderIsListedButNoHiddenFolderFileOrLink)
{
    start({path("A")});
    QModelIndex a = expandRow("A");
    // Two of A's six entries remain: the dot folders, the text file and the link are left out.
    ASSERT_EQ(folders.rowCount(a), 2);
    EXPECT_EQ(folders.data(folders.index(0, 0, a)).toString(), "Pkg.app"); // a folder, whatever its name
    EXPECT_EQ(folders.data(folders.index(1, 0, a)).toString(), "x");
}

TEST_F(FolderSourceTest, AnUnreachableRootIsGreySlantedAndComesBackAtTheNextMountNotification)
{
    // Each case makes the root "Stick" unreachable in one way and then reachable again. Each
    // mended state contains the subfolder Lessons, without which hasChildren() could not turn
    // true.
    struct Case {
        const char* name;
        std::function<void()> breakIt, mendIt;
        bool needsNonRoot;
    };
    // The cases share one folder, so their order matters little but their ends do: the second
    // restores mode 0755, so that the temporary home can be entered and removed afterwards.
    const Case cases[] = {
        {"folder missing", [&] { QDir(path("Stick")).removeRecursively(); }, [&] { mkdir("Stick/Lessons"); }, false},
        {"permissions removed", [&] { mkdir("Stick/Lessons"); chmod(qPrintable(path("Stick")), 0); },
         [&] { chmod(qPrintable(path("Stick")), 0755); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0)
            continue; // permissions do not stop the superuser
        c.breakIt();
        // A separate controller and view are used for each case, so nothing remembered from the
        // previous one can help. start() is not called here; the root list is set directly in the
        // settings before setup() reads it.
        QV_FolderSourceController local;
        QTreeView localView;
        local.setSettings(&settings);
        local.setTracks(&tracks);
        local.setFolderOutlineView(&localView);
        settings.setFolderDataArray({path("Stick")});
        local.setup();
        QModelIndex root = local.index(0, 0);
        ASSERT_TRUE(root.isValid());
        // An unreachable root keeps its row and is only drawn differently. It also reports no
        // children, so the view offers nothing to open.
        EXPECT_EQ(local.data(root, Qt::FontRole).value<QFont>().style(), QFont::StyleOblique);
        EXPECT_EQ(local.data(root, Qt::ForegroundRole).value<QColor>(), darkGrey);
        EXPECT_FALSE(local.hasChildren(root));

        // It can be selected (an empty list) and is still listed.
        localView.selectionModel()->setCurrentIndex(root, QItemSelectionModel::ClearAndSelect);
        tracks.waitForPendingLoad();
        EXPECT_EQ(tracks.listID(), path("Stick"));
        EXPECT_EQ(tracks.content().size(), 0);

        c.mendIt();
        QV_NotificationCenter::defaultCenter().post(QVWorkspaceDidMount);
        // The index is fetched again because a mount change resets the model, which makes earlier
        // indexes unusable.
        root = local.index(0, 0);
        EXPECT_EQ(local.data(root, Qt::FontRole).value<QFont>().style(), QFont::StyleNormal);
        EXPECT_EQ(local.data(root, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        EXPECT_TRUE(local.hasChildren(root));
        EXPECT_EQ(local.selectedFolder()->itemID(), path("Stick")); // still selected
    }
}

TEST_F(FolderSourceTest, ARealDiskMountedAndUnmountedUnderARoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs the superuser";
    // mnt is empty at first, so the root mnt/Songs does not exist. Once disk is mounted over mnt,
    // the same path leads to disk/Songs with its child Scales.
    mkdir("mnt");
    mkdir("disk/Songs/Scales");
    start({path("mnt/Songs")});
    QModelIndex root = folders.index(0, 0);
    EXPECT_EQ(folders.data(root, Qt::FontRole).value<QFont>().style(), QFont::StyleOblique);
    EXPECT_FALSE(folders.hasChildren(root));

    QByteArray source = QFile::encodeName(path("disk")), target = QFile::encodeName(path("mnt"));
    // A bind mount shows an existing directory at a second place, so no device and no file system
    // type are needed. It can be refused even for the superuser, for instance in a container,
    // hence the skip.
    if (mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not allowed here: " << strerror(errno);
    // No notification is posted by the test: the change has to be noticed from the system itself,
    // so the check polls. The index is made anew at each poll because the model may be reset in
    // between.
    bool reachable = QTest::qWaitFor([&] { return folders.hasChildren(folders.index(0, 0)); }, 5000);
    // A soft expectation, so that a failure still reaches the umount below and does not leave the
    // mount in the temporary home.
    EXPECT_TRUE(reachable);
    EXPECT_EQ(folders.data(folders.index(0, 0), Qt::FontRole).value<QFont>().style(), QFont::StyleNormal);

    // After this, mnt is the empty directory again and the root's path leads nowhere, so the row
    // must turn grey and lose its children.
    ASSERT_EQ(umount(target.constData()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !folders.hasChildren(folders.index(0, 0)); }, 5000));
    EXPECT_EQ(folders.data(folders.index(0, 0), Qt::ForegroundRole).value<QColor>(), darkGrey);
}

TEST_F(FolderSourceTest, RestoringTheRememberedFolder)
{
    struct Case {
        const char* remembered;    // relative to home; nullptr: nothing stored
        const char* selected;      // what ends up selected; "" for nothing
        const char* storedAfter;   // "folderPath" afterwards; nullptr: absent
        QStringList expanded;
    };
    // Restoring walks down from the root that contains the path. For A/.x/y the step to .x is not
    // listed, so the walk stops at A, and A is also what is stored. A/gone lies under a root but
    // is missing, so the key is removed; Elsewhere/z lies under no root, so nothing is selected
    // and the key stays.
    const Case cases[] = {
        {"A/x/y", "A/x/y", "A/x/y", {"A", "A/x", "A/x/y"}},
        {"A/.x/y", "A", "A", {"A"}},                   // a hidden folder on the way down
        {"A/gone", "", nullptr, {}},                    // no longer there: forgotten
        {"Elsewhere/z", "", "Elsewhere/z", {}},         // under no root: kept for later
        {nullptr, "", nullptr, {}},
    };
    start({path("A"), path("B")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered ? c.remembered : "(none)");
        // Deselecting also removes "folderPath", so a path left by the previous case cannot leak
        // into this one. The case's own path must therefore be stored after this call.
        folders.deselectFolder();
        folders.volumeMountChanged(); // start each case from a folded outline
        view->collapseAll();
        if (c.remembered)
            defaults().setObjectForKey(path(c.remembered), "folderPath");
        folders.restoreSelection();
        tracks.waitForPendingLoad();

        // Dereferencing the text tests its first character, so "" stands for no selection.
        EXPECT_EQ(selectedPath(), *c.selected ? path(c.selected) : QString());
        if (c.storedAfter)
            EXPECT_EQ(defaults().stringForKey("folderPath"), path(c.storedAfter));
        else
            EXPECT_FALSE(defaults().objectForKey("folderPath").isValid());
        for (const QString& folder : c.expanded)
            EXPECT_TRUE(view->isExpanded(rowOf(folder))) << folder.toStdString();
        if (*c.selected) {
            EXPECT_EQ(tracks.listID(), path(c.selected));
            // The restored row must also be scrolled into view; being selected out of sight is not
            // enough.
            EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(rowOf(c.selected))));
        }
    }
    // The second case loaded A, and the three after it selected nothing. Restoring nothing leaves
    // the song list as it was instead of emptying it.
    EXPECT_EQ(tracks.listID(), path("A"));
    defaults().setObjectForKey(path("A/x/y"), "folderPath");
    folders.restoreSelection();
    tracks.waitForPendingLoad();
    EXPECT_EQ(tracks.content().size(), 1); // scale.wav
}

TEST_F(FolderSourceTest, SelectingAPlaylistClearsTheFolderSelection)
{
    start({path("A")});
    click(folders.index(0, 0));
    ASSERT_EQ(selectedPath(), path("A"));
    folders.deselectFolder(); // what a playlist's selection runs
    // Deselecting has to clear the view's selection, the controller's folder and the stored path
    // together. A path left in the defaults would be selected again by the next
    // restoreSelection().
    EXPECT_TRUE(selectedPath().isEmpty());
    EXPECT_EQ(folders.selectedFolder(), nullptr);
    EXPECT_FALSE(defaults().objectForKey("folderPath").isValid());
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
}

TEST_F(FolderSourceTest, StoredEntriesAreResolvedAndUnusableOnesDropped)
{
    ASSERT_EQ(symlink(qPrintable(path("A")), qPrintable(path("A link"))), 0);
    ASSERT_EQ(symlink(qPrintable(path("Loop")), qPrintable(path("Loop"))), 0);
    // Eight entries give four roots. "A link" resolves to A, and "A/" then repeats it and is
    // dropped; "B/../B" becomes B. The empty text, the number and the relative path are dropped.
    // Missing and Loop stay, because an absolute path that cannot be reached now may come back.
    start({path("A link"), path("A") + "/", path("B/../B"), QString(), 42, "relative/path", path("Missing"),
           path("Loop")});
    EXPECT_EQ(rootPaths(), QStringList({path("A"), path("B"), path("Missing"), path("Loop")}));
    // A link that loops is a folder that cannot be reached, nothing worse.
    QModelIndex loop = folders.index(3, 0);
    EXPECT_EQ(folders.data(loop, Qt::FontRole).value<QFont>().style(), QFont::StyleOblique);
    EXPECT_FALSE(folders.hasChildren(loop));
    view->expand(loop);
    click(loop);
    tracks.waitForPendingLoad();
    EXPECT_EQ(tracks.listID(), path("Loop"));
    EXPECT_EQ(tracks.content().size(), 0);
    // Storing writes the resolved list, so the aliases, repeats and unusable entries are gone from
    // the settings too.
    folders.storeFolders();
    EXPECT_EQ(storedEntries(), rootPaths());
}

TEST_F(FolderSourceTest, AMountChangeKeepsOpenFoldersAndTheSelection)
{
    start({path("A")});
    expandRow("A");
    expandRow("A/x");
    click(rowOf("A/x"));
    tracks.waitForPendingLoad();
    // A/x holds only the folder y. The song in A/x/y does not count, since a folder's list does
    // not include its subfolders.
    ASSERT_TRUE(tracks.content().isEmpty());
    int posts = 0;
    QObject observer;
    // Connected after the first click, so that selection is not counted and any count above zero
    // means the mount change selected the folder again.
    QObject::connect(&folders, &QV_FolderSourceController::folderSelected, &observer, [&] { ++posts; });
    // A mount elsewhere leaves the list alone, even a stale one.
    ASSERT_EQ(qvtest::writeToneFile(path("A/x/arrived.wav"), {}), "");
    // A/x is still the same directory, so no load may start and the new file stays unlisted.
    QV_NotificationCenter::defaultCenter().post(QVWorkspaceDidUnmount);
    EXPECT_FALSE(tracks.isLoading());
    EXPECT_TRUE(tracks.content().isEmpty());
    // A disk mounted there: the path names another directory, whose songs the list shows.
    ASSERT_TRUE(QDir().rename(path("A/x"), path("A/x-before")));
    // Renaming the old folder and creating a new one puts a different directory at the same path,
    // as a mount would. Moving the song into it lets the content check tell a reload from the old
    // empty list.
    mkdir("A/x");
    ASSERT_TRUE(QFile::rename(path("A/x-before/arrived.wav"), path("A/x/arrived.wav")));
    QV_NotificationCenter::defaultCenter().post(QVWorkspaceDidMount);
    EXPECT_EQ(selectedPath(), path("A/x"));
    EXPECT_EQ(folders.selectedFolder()->itemID(), path("A/x"));
    EXPECT_TRUE(view->isExpanded(rowOf("A")));
    // The new A/x has no subfolders, yet its row must stay marked as open.
    EXPECT_TRUE(view->isExpanded(rowOf("A/x")));
    EXPECT_EQ(posts, 0) << "the selection is kept, not made again";
    tracks.waitForPendingLoad();
    ASSERT_EQ(tracks.content().size(), 1);
    EXPECT_EQ(tracks.listID(), path("A/x"));
    EXPECT_EQ(tracks.content().first()->fileURL(), QUrl::fromLocalFile(path("A/x/arrived.wav")));

    // The selected folder disappears with its disk: the selection goes too.
    ASSERT_TRUE(QDir(path("A/x")).removeRecursively());
    QV_NotificationCenter::defaultCenter().post(QVWorkspaceDidMount);
    EXPECT_TRUE(selectedPath().isEmpty());
    EXPECT_EQ(folders.selectedFolder(), nullptr);
    EXPECT_FALSE(defaults().objectForKey("folderPath").isValid());
}

TEST_F(FolderSourceTest, AFolderOfThousandsOfSubfoldersListsWithoutBlocking)
{
    // In memory where there is a RAM file system: removing thousands of folders from a disk
    // with discard enabled takes seconds.
    QTemporaryDir big(QDir("/dev/shm").exists() ? "/dev/shm/qv-folders-XXXXXX" : QDir::tempPath() + "/qv-folders-XXXXXX");
    ASSERT_TRUE(big.isValid());
    // Written with :: because plain mkdir names the fixture's helper here, which works relative to
    // the home.
    for (int i = 1; i <= 3000; ++i)
        ASSERT_EQ(::mkdir(QFile::encodeName(big.path() + "/Take " + QString::number(i)).constData(), 0755), 0);
    start({big.path(), path("A")});
    folders.setQuickListingWait(0); // every listing goes to the background
    QSignalSpy busy(&folders, &QV_FolderSourceController::listingChanged);
    auto expectListed = [&] {
        // The index is built inside the condition and again after it, since a mount change can
        // reset the model while this waits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return folders.rowCount(folders.index(0, 0)) == 3000; }, 10000));
        QModelIndex b = folders.index(0, 0);
        // Names sort by their numbers: plain text order would put "Take 10" in this row, after
        // "Take 1".
        EXPECT_EQ(folders.data(folders.index(1, 0, b)).toString(), "Take 2");
        EXPECT_EQ(folders.data(folders.index(2999, 0, b)).toString(), "Take 3000");
        // The rows can be in place shortly before the controller reports itself idle, so the idle
        // state gets its own short wait before the cursor is checked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !folders.isListing(); }, 1000));
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
        EXPECT_TRUE(view->isExpanded(b));
    };

    view->expand(folders.index(0, 0));
    EXPECT_TRUE(folders.isListing());
    EXPECT_EQ(view->cursor().shape(), Qt::BusyCursor);
    // Exactly one signal is expected by now, carrying true: the listing has begun and its end has
    // not yet been announced.
    ASSERT_EQ(busy.size(), 1);
    EXPECT_TRUE(busy.first().at(0).toBool());
    // A mount change while the listing runs must neither crash nor lose the folder.
    QV_NotificationCenter::defaultCenter().post(QVWorkspaceDidMount);
    expectListed();

    // Nor may removing another root while the listing runs.
    QV_NotificationCenter::defaultCenter().post(QVWorkspaceDidUnmount);
    // Collapsing and resetting discards the finished listing, so the next expansion starts a new
    // one. The assertion below confirms it is running before the other root is removed.
    view->collapseAll();
    folders.volumeMountChanged();
    view->expand(folders.index(0, 0));
    view->doItemsLayout(); // the reset left the view's layout pending; it asks for the rows now
    ASSERT_TRUE(folders.isListing());
    click(rowOf("A"));
    // Confirms the removal directly, without opening the popover, so that no dialog step gives the
    // listing time to finish.
    folders.removeOkButtonPressed();
    EXPECT_EQ(rootPaths(), QStringList({big.path()}));
    expectListed();
}

} // namespace

// Folders whose names are not UTF-8 (Latin-1 "caf\xe9", as disks filled by older systems hold):
// they show with a replacement character, open by their bytes, list their songs, and are stored
// so that a restart finds them again, while paths that are text are stored as they always were.
TEST_F(FolderSourceTest, FoldersNamedInLatin1ShowOpenAndAreRemembered)
{
    // Names are built as bytes from here on, because a lone \xe9 is not valid UTF-8 and would not
    // survive a trip through QString.
    const QByteArray home8 = QFile::encodeName(home.home());
    const QV_NativePath sub{home8 + "/A/caf\xe9"};
    // A hex escape takes in every hex digit that follows it, so these names work only because t
    // and m are not hex digits. A name with a letter from a to f after the escape would need the
    // literal split.
    const QV_NativePath root{home8 + "/Vieux \xe9t\xe9"};
    // The order matters because mkdir creates one level only: the root must exist before its
    // child. That child is what makes hasChildren() true for the root later.
    for (const QV_NativePath& folder : {sub, root, root.childPath("d\xe9mo")})
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_EQ(qvtest::writeToneFile(path("tone.wav"), {}), "");
    // The tone helper takes a text path, so the file is made under a plain name and then moved by
    // bytes into the Latin-1 folder.
    ASSERT_EQ(::rename(QFile::encodeName(path("tone.wav")).constData(), sub.childPath("gamme.wav").constData()), 0);
    struct RemoveLatin1 { // Qt's clean-up of the home cannot name these
        std::vector<QV_NativePath> folders;
        ~RemoveLatin1()
        {
            // This runs when the test body ends, before the fixture's temporary home is destroyed,
            // so the home holds only names Qt can handle by then.
            for (const QV_NativePath& f : folders)
                std::filesystem::remove_all(std::filesystem::path(f.bytes().toStdString()));
        }
    } cleanUp{{sub, root}};

    // A root stored in the escaped form comes back as those bytes; the text one stays text.
    const QString storedRoot = root.storedText();
    // The stored form is a file URL in which each awkward byte is escaped: the space becomes %20
    // and each \xe9 becomes %E9. A path that is plain text, checked below, is stored without
    // escaping.
    EXPECT_EQ(storedRoot, QUrl::fromLocalFile(home.home()).toString(QUrl::FullyEncoded) + "/Vieux%20%E9t%E9");
    EXPECT_EQ(QV_NativePath::fromStoredText(storedRoot), root);
    EXPECT_EQ(QV_NativePath::fromText(path("A")).storedText(), path("A"));
    start({path("A"), storedRoot});
    ASSERT_EQ(rootPaths(), QStringList({path("A"), storedRoot}));
    EXPECT_EQ(folders.data(folders.index(1, 0)).toString(), QString::fromUtf8("Vieux \uFFFDt\uFFFD"));
    EXPECT_TRUE(folders.rootItemArray()[1]->isReachable());
    EXPECT_TRUE(folders.hasChildren(folders.index(1, 0)));
    folders.storeFolders();
    EXPECT_EQ(storedEntries(), QStringList({path("A"), storedRoot}));

    // The subfolder shows and opens: its song is listed, found by its bytes.
    const QModelIndex a = expandRow("A");
    QModelIndex cafe;
    // rowOf() compares with a text path, but this folder's ID is its escaped form, so the row is
    // found by its displayed name.
    for (int r = 0; r < folders.rowCount(a); ++r)
        if (folders.data(folders.index(r, 0, a)).toString() == QString::fromUtf8("caf\uFFFD"))
            cafe = folders.index(r, 0, a);
    ASSERT_TRUE(cafe.isValid()) << "the Latin-1 folder is not in the outline";
    EXPECT_EQ(folders.itemForIndex(cafe)->nativePath(), sub);
    click(cafe);
    tracks.waitForPendingLoad();
    EXPECT_EQ(tracks.listID(), sub.storedText());
    ASSERT_EQ(tracks.content().size(), 1);
    EXPECT_EQ(QV_NativePath::fromFileURL(*tracks.content().first()->fileURL()), sub.childPath("gamme.wav"));

    // Remembered and restored after a restart of the outline.
    EXPECT_EQ(defaults().stringForKey("folderPath"), sub.storedText());
    // Deselecting removes the remembered path, so it is put back by hand before setup() rebuilds
    // the outline, as a new start would find it.
    folders.deselectFolder();
    defaults().setObjectForKey(sub.storedText(), "folderPath");
    folders.setup();
    folders.restoreSelection();
    tracks.waitForPendingLoad();
    ASSERT_NE(folders.selectedFolder(), nullptr);
    EXPECT_EQ(folders.selectedFolder()->nativePath(), sub);
    EXPECT_EQ(tracks.content().size(), 1);
}
