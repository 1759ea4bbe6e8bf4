// The program as main() builds it, with a real sound server, a real library and real folders:
// the start-up sequence, the source tabs and "lastTab".
#include "ui/QV_AddRemoveButtons.h"
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "ui/QV_SegmentedControl.h"
#include "app/QV_SourceTabView.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_PlaylistSourceController.h"
#include "library/QV_TrackController.h"
#include "library/itunes_fixture.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"

#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Builds the whole program over a fixture library and checks what start-up restores from the
// stored defaults. A test first stores the last tab, the playlist or the folder, then calls
// build(), because the program restores from what it finds there. The library is read in the
// background: build() waits for it unless told not to, and tests that pass false look at the state
// in between. Program and tests share the standard user defaults, so a test can read back what the
// program stored or cleared.
class ProgramStartup : public ::testing::Test {
protected:
    QV_UserDefaults& defaults() { return QV_UserDefaults::standardUserDefaults(); }

    // The fixture's audio folder becomes the one stored folder.
    void storeAudioFolder()
    {
        QDir().mkpath(fixture.home().programFolder());
        // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(QV_PropertyList::writeFile(QVariantList{audioFolder()},
                                               fixture.home().programFolder() + "/Folders.plist"));
    }
    // Only the directory part is kept: a path ending in "/audio/x" would give the one ending in
    // "/audio". QFileInfo works that out from the text, so no file named "x" has to exist.
    QString audioFolder() const { return QFileInfo(fixture.audioPath("x")).absolutePath(); }

    // Builds the program; by default also lets the library come in, which the tree and the
    // selection start-up restores wait for.
    std::unique_ptr<QV_Program> build(bool waitForLibrary = true)
    {
        auto program = std::make_unique<QV_Program>();
        EXPECT_TRUE(program->build());
        if (waitForLibrary)
            waitForTheLibrary(*program);
        return program;
    }

    static void waitForTheLibrary(QV_Program& program)
    {
        // qWaitFor keeps the event loop running, so work queued for this thread is carried out
        // during the wait. A timeout is recorded as a failure but does not stop the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !program.tracks()->iTunesLibrary().isReading(); }, 10000));
    }

    static bool hasSelection(QTreeView* view)
    {
        // A view has no selection model until it is given a model, hence the null check; such a
        // view counts as having no selection.
        return view->selectionModel() && view->selectionModel()->hasSelection();
    }

    // The programs are locals of the tests, so they are destroyed before this fixture and its
    // folders.
    qvtest::ITunesFixture fixture;
};

} // namespace

TEST_F(ProgramStartup, FirstRunShowsThePlaylistTabAndRestoresAPlaylistWithoutStoringTheTab)
{
    int launches = 0;
    QObject observer;
    // Registered before the build, so that a launch notification posted too early, from inside
    // build(), would be counted as well.
    QV_NotificationCenter::defaultCenter().addObserver(&observer, QVApplicationDidFinishLaunching, [&] { ++launches; });
    // Without the wait, because waiting runs the event loop, and the launch could then finish
    // before the check for 0.
    auto program = build(false);
    EXPECT_TRUE(program->mainWindow()->isVisible());
    EXPECT_EQ(launches, 0) << "launching finishes in the event loop";
    QTest::qWait(20);
    EXPECT_EQ(launches, 1);
    // A second turn of the event loop, to give a repeated notification the chance to show up.
    QTest::qWait(20);
    EXPECT_EQ(launches, 1) << "once";
    waitForTheLibrary(*program);

    QV_SourceTabView* tabs = program->sourceTabView();
    EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), QV_SourceTabView::PlaylistTab);
    EXPECT_EQ(tabs->tabSelector()->selectedSegment(), 0);
    EXPECT_FALSE(tabs->addRemoveButtons()->isShown());
    // isShown() must already be false, while the widget itself gets up to two seconds to become
    // hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->addRemoveButtons()->isHidden(); }, 2000));
    EXPECT_TRUE(hasSelection(tabs->playlistOutlineView())) << "the playlist source restored a selection";
    EXPECT_FALSE(program->tracks()->content().isEmpty()) << "which filled the track list";
    // Asks whether a value exists, not which number it is: 0 is a real tab, the playlists.
    EXPECT_FALSE(defaults().objectForKey(QVLastTabDefaultsKey).isValid()) << "restoring does not store lastTab";

}

TEST_F(ProgramStartup, TheRestoredFolderShowsItsTabAndClearsThePlaylistTree)
{
    storeAudioFolder();
    defaults().setIntegerForKey(1, QVLastTabDefaultsKey);
    defaults().setObjectForKey(audioFolder(), "folderPath");

    auto program = build();
    QV_SourceTabView* tabs = program->sourceTabView();
    EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 1);
    EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), QV_SourceTabView::FolderTab);
    EXPECT_EQ(tabs->tabSelector()->selectedSegment(), 1);
    EXPECT_TRUE(tabs->addRemoveButtons()->isShown());
    EXPECT_TRUE(hasSelection(tabs->folderOutlineView()));
    EXPECT_FALSE(hasSelection(tabs->playlistOutlineView())) << "the playlist tree heard of the folder's selection";
    // The folder's songs may still be loading after build(), which waits only for the library.
    program->tracks()->waitForPendingLoad();
    EXPECT_EQ(program->tracks()->listID(), audioFolder());
}

TEST_F(ProgramStartup, RestoringAPlaylistClearsTheSavedFolderThroughTheFolderSource)
{
    storeAudioFolder();
    // A folder and a playlist are both remembered; with tab 0 stored, the playlist is restored and
    // the folder path goes.
    defaults().setIntegerForKey(0, QVLastTabDefaultsKey);
    defaults().setObjectForKey(audioFolder(), "folderPath");
    defaults().setObjectForKey(qvtest::musicPlaylistID, "playlist");
    auto program = build();
    EXPECT_FALSE(defaults().objectForKey("folderPath").isValid());
    EXPECT_EQ(program->tracks()->listID(), qvtest::musicPlaylistID);
    EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 0);
}

TEST_F(ProgramStartup, TheWindowShowsBeforeTheLibraryIsInAndTheRestoreFollowsIt)
{
    defaults().setObjectForKey(qvtest::warmupsPlaylistID, "playlist");
    auto program = build(false);
    QV_SourceTabView* tabs = program->sourceTabView();
    QV_PlaylistSourceController* playlists = program->playlists();
    // The library is read on the pool: the window is up, the tree waits and says so.
    EXPECT_TRUE(program->mainWindow()->isVisible());
    // ASSERT, because the empty tree and the hint below mean something only while the library is
    // still being read.
    ASSERT_TRUE(program->tracks()->iTunesLibrary().isReading());
    EXPECT_TRUE(playlists->rootItemArray().empty());
    EXPECT_TRUE(playlists->noLibraryHint()->text().startsWith("Reading the iTunes library"));

    waitForTheLibrary(*program);
    EXPECT_FALSE(playlists->rootItemArray().empty());
    // isVisibleTo() asks about the hint relative to the tree, so the answer does not depend on
    // whether the tree itself is on screen.
    EXPECT_FALSE(playlists->noLibraryHint()->isVisibleTo(tabs->playlistOutlineView()));
    EXPECT_TRUE(hasSelection(tabs->playlistOutlineView()));
    EXPECT_EQ(program->tracks()->listID(), qvtest::warmupsPlaylistID) << "the remembered playlist, in its folder";
    EXPECT_FALSE(defaults().objectForKey(QVLastTabDefaultsKey).isValid()) << "restoring does not store lastTab";
}

TEST_F(ProgramStartup, AFolderChosenWhileTheLibraryIsReadKeepsItsSelection)
{
    storeAudioFolder();
    // Gives the late restore a playlist to bring back; with nothing remembered, the test would say
    // less about who wins.
    defaults().setObjectForKey(qvtest::musicPlaylistID, "playlist");
    auto program = build(false);
    QV_SourceTabView* tabs = program->sourceTabView();
    ASSERT_TRUE(program->tracks()->iTunesLibrary().isReading());
    QTest::mouseClick(tabs->tabSelector()->segmentButton(1), Qt::LeftButton);
    QTreeView* folders = tabs->folderOutlineView();
    // In a Qt item view setCurrentIndex() also selects the row, so this stands for the user's
    // click on the folder.
    folders->setCurrentIndex(folders->model()->index(0, 0));

    waitForTheLibrary(*program);
    EXPECT_FALSE(program->playlists()->rootItemArray().empty());
    EXPECT_FALSE(hasSelection(tabs->playlistOutlineView())) << "the late restore gave way to the user";
    EXPECT_TRUE(hasSelection(folders));
    program->tracks()->waitForPendingLoad();
    EXPECT_EQ(program->tracks()->listID(), audioFolder());
    EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 1);
}

TEST_F(ProgramStartup, SwitchingTabsStoresNothingUntilASelection)
{
    storeAudioFolder();
    auto program = build();
    QV_SourceTabView* tabs = program->sourceTabView();

    QTest::mouseClick(tabs->tabSelector()->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), QV_SourceTabView::FolderTab);
    EXPECT_TRUE(tabs->addRemoveButtons()->isShown());
    EXPECT_TRUE(tabs->addRemoveButtons()->isVisible());
    EXPECT_FALSE(defaults().objectForKey(QVLastTabDefaultsKey).isValid());

    QTreeView* folders = tabs->folderOutlineView();
    folders->setCurrentIndex(folders->model()->index(0, 0));
    EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 1);
    EXPECT_FALSE(hasSelection(tabs->playlistOutlineView()));

    // The stored tab follows selections, not clicks on the tabs: it stays 1 after this click and
    // becomes 0 only when a playlist is selected below.
    QTest::mouseClick(tabs->tabSelector()->segmentButton(0), Qt::LeftButton);
    EXPECT_FALSE(tabs->addRemoveButtons()->isShown());
    EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 1) << "switching back alone stores nothing";
    QTreeView* playlists = tabs->playlistOutlineView();
    playlists->setCurrentIndex(playlists->model()->index(1, 0));
    EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 0);
    EXPECT_FALSE(defaults().objectForKey("folderPath").isValid()) << "the folder source cleared its selection";
    EXPECT_FALSE(hasSelection(folders));
}

TEST_F(ProgramStartup, AnUnknownStoredTabOpensThePlaylists)
{
    // One past the tabs, one below them, 2 to the power 40, which does not fit in 32 bits, and a
    // text that is no number. The cast comes before the shift because a 32-bit int cannot be
    // shifted by 40.
    for (const QVariant& stored : {QVariant(5), QVariant(-1), QVariant(qlonglong(1) << 40), QVariant("x")}) {
        defaults().setObjectForKey(stored, QVLastTabDefaultsKey);
        // Destroyed at the end of each pass, so two programs never run at once. The defaults are
        // not reset between passes; only the tab is stored anew.
        auto program = build();
        QV_SourceTabView* tabs = program->sourceTabView();
        const std::string what = stored.toString().toStdString();
        EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), QV_SourceTabView::PlaylistTab) << what;
        EXPECT_EQ(tabs->tabSelector()->selectedSegment(), 0) << what;
        EXPECT_FALSE(tabs->addRemoveButtons()->isShown()) << what;
        EXPECT_TRUE(hasSelection(tabs->playlistOutlineView())) << what;
        EXPECT_FALSE(program->tracks()->content().isEmpty()) << what;
    }
}

TEST_F(ProgramStartup, ChoosingALibraryOverTheFoldersShowsItsPlaylistsAndTheNextStartKeepsThem)
{
    storeAudioFolder();
    defaults().setIntegerForKey(1, QVLastTabDefaultsKey);
    defaults().setObjectForKey(audioFolder(), "folderPath");
    QString chosenList;
    {
        // The block ends the first program before the next is built, so the choice can reach the
        // second start only through what was stored.
        auto program = build();
        QV_SourceTabView* tabs = program->sourceTabView();
        // Lets the folder's load finish first, so that it cannot arrive after the library is
        // chosen and be mistaken for the new list.
        program->tracks()->waitForPendingLoad();
        ASSERT_EQ(tabs->indexOfSelectedTabViewItem(), QV_SourceTabView::FolderTab);
        ASSERT_TRUE(tabs->playlistController()->useLibraryAtPath(fixture.libraryPath()));
        EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), QV_SourceTabView::PlaylistTab);
        EXPECT_EQ(tabs->tabSelector()->selectedSegment(), 0);
        EXPECT_FALSE(tabs->addRemoveButtons()->isShown());
        EXPECT_TRUE(hasSelection(tabs->playlistOutlineView()));
        EXPECT_FALSE(hasSelection(tabs->folderOutlineView()));
        EXPECT_EQ(defaults().integerForKey(QVLastTabDefaultsKey), 0);
        chosenList = program->tracks()->listID();
        EXPECT_NE(chosenList, audioFolder());
    }
    auto next = build();
    EXPECT_EQ(next->sourceTabView()->indexOfSelectedTabViewItem(), QV_SourceTabView::PlaylistTab);
    EXPECT_EQ(next->tracks()->listID(), chosenList) << "the next start restores what was shown";
}

TEST_F(ProgramStartup, TheMainWindowHoldsTransportSourcePaneAndTrackArea)
{
    auto program = build();
    QV_MainWindow* w = program->mainWindow();
    EXPECT_NE(w->transportView(), nullptr);
    // QRect::bottom() is top + height - 1: a transport 80 high at 0 has its bottom at 79, and with
    // the split view starting at 80 the check reads 79 < 81.
    EXPECT_LT(w->transportView()->geometry().bottom(), w->splitView()->geometry().top() + 1);
    EXPECT_EQ(w->splitView()->widget(0), w->sourceTabView());
    // isAncestorOf() is false for the widget itself, so the second pane must be a container with
    // the table somewhere inside it.
    EXPECT_TRUE(w->splitView()->widget(1)->isAncestorOf(w->trackTableView()));
    EXPECT_EQ(w->trackTableView()->model(), program->tracks()->model());
    EXPECT_EQ(w->sourceTabView()->playlistOutlineView()->model(), program->playlists());
    EXPECT_EQ(w->sourceTabView()->folderOutlineView()->model(), program->folders());

    // The settings store is the one the start-up sequence set up, and quitting writes its files.
    QV_NotificationCenter::defaultCenter().post(QVApplicationWillTerminate);
    // Nothing waits between the post and these checks, so the observers must have written their
    // files by the time post() returns.
    for (const char* name : {QVUserSettingsFileName, QVEQPresetsFileName, QVFoldersFileName})
        EXPECT_TRUE(QFileInfo::exists(fixture.home().programFolder() + "/" + name)) << name;
}
