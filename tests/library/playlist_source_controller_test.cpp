// The playlist tree of the fixture library in a real outline view: which playlists show and
// where, finding by ID, selecting (stored, announced, listed), restoring the selection at start
// and choosing another library.
#include "library/QV_PlaylistSourceController.h"
#include "itunes_fixture.h"
#include "track_list_harness.h"

#include "platform/defaults/QV_UserDefaults.h"

#include <QLabel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qvtest;

namespace {

// Runs the playlist controller against a real tree view and track list, with the fixture's library
// as its source. SetUp hands the controller its track list and view before calling setup, then
// shows the view, since the hint's visibility depends on that. The tests act as a user would, by
// selecting rows, restoring a remembered playlist or choosing another library file, and then check
// the tree, the selected ID and the ID of the listed tracks. The two tests at the end do without
// this class, because they need a home that holds no readable library.
class PlaylistSourceTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the controller goes first, while the view and the
    // track list it was given pointers to still exist. Keep it declared last.
    ITunesFixture fixture;
    TrackListHarness h;
    QTreeView outline;
    QV_PlaylistSourceController source;

    void SetUp() override
    {
        source.setTracks(&h.tracks);
        source.setPlaylistOutlineView(&outline);
        source.setup();
        outline.show();
    }

    // Gives the names of one level only, in row order; without an argument that is the top level.
    // Children have to be asked for with their folder's index.
    QStringList names(const QModelIndex& parent = {}) const
    {
        QStringList list;
        for (int row = 0; row < source.rowCount(parent); ++row)
            list << source.index(row, 0, parent).data().toString();
        return list;
    }

    // Gives an empty string both when nothing is selected and when several rows are, so a
    // comparison with an ID also proves that exactly one row is selected.
    QString selectedID() const
    {
        const QModelIndexList rows = outline.selectionModel()->selectedRows();
        return rows.size() == 1 ? QV_PlaylistSourceController::itemForIndex(rows.first())->itemID() : QString();
    }
};

TEST_F(PlaylistSourceTest, TreeKeepsShownPlaylistsInLibraryOrderUnderTheirFolders)
{
    // Hidden (Visible false), special kinds other than 4, and a child whose folder comes later
    // are left out; "Visible" true shows like an absent one.
    EXPECT_EQ(names(), QStringList({"Music", "Practice", "Ballads", "Later Folder", "Shown"}));
    // Row 1 is "Practice" in the list checked above. The row numbers used in the other tests, such
    // as 2 for "Ballads", rest on that order too.
    const QModelIndex practice = source.index(1, 0);
    EXPECT_TRUE(source.hasChildren(practice));
    EXPECT_EQ(names(practice), QStringList({"Warm-ups"}));
    EXPECT_FALSE(source.hasChildren(source.index(0, 0)));
    EXPECT_FALSE(source.hasChildren(source.index(3, 0))); // "Early Child" stood before it
    EXPECT_TRUE(source.hasChildren(QModelIndex()));
    // Going down to the child and back up must give the same index, which a view relies on when it
    // walks the model.
    EXPECT_EQ(source.parent(source.index(0, 0, practice)), practice);

    // "Warm-ups" is not at the top level, so finding it from the root items shows that the search
    // goes down into folders.
    const QV_PlaylistItem* warmups =
        QV_PlaylistSourceController::playlistItemMatchingPersistentIDInArray(warmupsPlaylistID, source.rootItemArray());
    ASSERT_TRUE(warmups);
    EXPECT_EQ(warmups->itemName(), "Warm-ups");
    EXPECT_EQ(warmups->parent()->itemID(), practiceFolderID);
    EXPECT_EQ(QV_PlaylistSourceController::playlistItemMatchingPersistentIDInArray("aaaa00000000000a",
                                                                                   source.rootItemArray()),
              nullptr); // exact, case-sensitive
    EXPECT_EQ(QV_PlaylistSourceController::playlistItemMatchingPersistentIDInArray("AAAA00000000000C",
                                                                                   source.rootItemArray()),
              nullptr);
}

TEST_F(PlaylistSourceTest, SelectingStoresAnnouncesAndListsThePlaylist)
{
    // What an observer sees when the notification comes: the ID stored, the songs not yet listed.
    QStringList storedAtPost, listedAtPost;
    // The observer is the connection's context, and it is declared after the two lists the lambda
    // captures by reference. It is therefore destroyed before them and takes the connection with
    // it, so a signal sent later by the longer-lived controller cannot write into lists that are
    // gone.
    QObject observer;
    QObject::connect(&source, &QV_PlaylistSourceController::playlistSelected, &observer, [&] {
        storedAtPost << QV_UserDefaults::standardUserDefaults().stringForKey("playlist");
        listedAtPost << h.tracks.listID();
    });
    outline.setCurrentIndex(source.index(2, 0));
    EXPECT_EQ(storedAtPost, QStringList({balladsPlaylistID}));
    // The list ID is still empty at the time of the signal, and is set by the time setCurrentIndex
    // returns. Observers must not expect the new songs when they are told of the selection.
    EXPECT_EQ(listedAtPost, QStringList({QString()}));
    EXPECT_EQ(h.tracks.listID(), balladsPlaylistID);
    EXPECT_EQ(h.titles(), QStringList({"no name song.wav"}));

    // A folder lists its own items.
    outline.setCurrentIndex(source.index(1, 0));
    EXPECT_EQ(h.titles(), QStringList({"Café del Mar"}));

    // Selecting a folder of the folder source clears the selection; choosing again reloads.
    source.deselectAll(); // what a folder's selection runs
    EXPECT_EQ(selectedID(), "");
    // Gives the track list other content, so that the ID checked below can only come from a fresh
    // load. The row selected next is the one selected before deselectAll, which must not count as
    // already listed.
    h.tracks.scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(fixture.audioPath("")), "folder");
    outline.setCurrentIndex(source.index(1, 0));
    EXPECT_EQ(h.tracks.listID(), practiceFolderID);
}

TEST_F(PlaylistSourceTest, RestoringAPlaylistInsideAFolderExpandsItsFolder)
{
    // The ID is stored before restoreSelection is called, as it would be left over from an earlier
    // run.
    QV_UserDefaults::standardUserDefaults().setObjectForKey(warmupsPlaylistID, "playlist");
    // The folder must start out collapsed, or the check after the restore would prove nothing.
    EXPECT_FALSE(outline.isExpanded(source.index(1, 0)));
    source.restoreSelection();
    EXPECT_TRUE(outline.isExpanded(source.index(1, 0)));
    EXPECT_EQ(selectedID(), warmupsPlaylistID);
    EXPECT_EQ(h.tracks.listID(), warmupsPlaylistID);
    EXPECT_EQ(h.tracks.trackCount(), 3u);
}

TEST_F(PlaylistSourceTest, NothingOrAnUnknownPlaylistRememberedSelectsTheFirstRow)
{
    for (const char* remembered : {"", "GONE0000000000"}) {
        // Set anew in each pass, because selecting a row stores its ID: after the first pass the
        // default holds the first playlist's ID.
        QV_UserDefaults::standardUserDefaults().setObjectForKey(QString(remembered), "playlist");
        // Drops the row selected in the pass before, so that the selection checked below is the
        // work of this restore.
        outline.clearSelection();
        source.restoreSelection();
        EXPECT_EQ(selectedID(), musicPlaylistID) << remembered;
        EXPECT_EQ(h.tracks.listID(), musicPlaylistID) << remembered;
    }
}

TEST_F(PlaylistSourceTest, ChoosingAnotherLibraryRebuildsTheTree)
{
    const QString other = fixture.home().home() + "/Other Library.xml";
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A minimal library, without an XML declaration or document type, and with an empty Tracks
    // dictionary; it is enough to be accepted.
    file.write("<plist version=\"1.0\"><dict><key>Tracks</key><dict/><key>Playlists</key><array>"
               "<dict><key>Name</key><string>Only One</string><key>Playlist Persistent ID</key>"
               "<string>ONE</string></dict></array></dict></plist>");
    file.close();

    // A file that is not a library changes nothing.
    EXPECT_FALSE(source.useLibraryAtPath(fixture.audioPath("blackbird.wav")));
    EXPECT_FALSE(source.useLibraryAtPath(fixture.audioPath("pipe.wav")));
    // All five top-level playlists of the fixture remain after both refused files.
    EXPECT_EQ(source.rowCount(), 5);

    EXPECT_FALSE(source.noLibraryHint()->isVisible());
    EXPECT_TRUE(source.useLibraryAtPath(other));
    EXPECT_EQ(names(), QStringList({"Only One"}));
    // The chosen library is also recorded as the first entry of the recent databases, as a file
    // URL and not as a plain path.
    EXPECT_EQ(QUrl(QV_IAppsDomain::read().value("iTunesRecentDatabases").toList().value(0).toString()),
              QUrl::fromLocalFile(other));
    // No restoreSelection is called here: changing the library selects a playlist of the new tree
    // by itself.
    EXPECT_EQ(selectedID(), "ONE");
    EXPECT_EQ(source.chooseLibraryAction()->text(), QString("Choose iTunes Library\u2026"));
}

TEST_F(PlaylistSourceTest, PlaylistsWithoutANameShowAsUntitledAndNumbersAsText)
{
    const QString other = fixture.home().home() + "/Names.xml";
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray playlists;
    int id = 0;
    // In order: no name, an empty one, only spaces, an integer, a real, a boolean and a proper
    // text. The playlists get the IDs P1 to P7, so those without a usable name still differ by ID.
    for (const char* name : {"", "<key>Name</key><string></string>", "<key>Name</key><string>  </string>",
                             "<key>Name</key><integer>1999</integer>", "<key>Name</key><real>2.5</real>",
                             "<key>Name</key><true/>", "<key>Name</key><string>Named</string>"})
        playlists += "<dict>" + QByteArray(name) + "<key>Playlist Persistent ID</key><string>P" +
                     QByteArray::number(++id) + "</string></dict>";
    file.write("<plist version=\"1.0\"><dict><key>Tracks</key><dict/><key>Playlists</key><array>" + playlists +
               "</array></dict></plist>");
    file.close();
    ASSERT_TRUE(source.useLibraryAtPath(other));
    // Numbers are shown as their text, while a boolean counts as no name, like an empty or blank
    // one.
    EXPECT_EQ(names(), QStringList({"Untitled Playlist", "Untitled Playlist", "Untitled Playlist", "1999", "2.5",
                                    "Untitled Playlist", "Named"}));
}

TEST(PlaylistSourceWithoutLibrary, EmptyTreeSelectsNothing)
{
    // The temporary home is made before the controller, so that setup finds no library of the
    // person running the test.
    TempHome home;
    TrackListHarness h;
    QTreeView outline;
    QV_PlaylistSourceController source;
    source.setTracks(&h.tracks);
    source.setPlaylistOutlineView(&outline);
    source.setup();
    // Restoring with no rows must do nothing: there is no first row to fall back on.
    source.restoreSelection();
    EXPECT_EQ(source.rowCount(), 0);
    EXPECT_TRUE(outline.selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(h.tracks.listID(), QString());
    // The empty outline says where to choose a library.
    outline.show();
    // Checked after the view is shown, as a widget does not count as visible before its window is.
    // The ASSERT stops the test before a null hint is used.
    ASSERT_TRUE(source.noLibraryHint());
    EXPECT_TRUE(source.noLibraryHint()->isVisible());
    EXPECT_TRUE(source.noLibraryHint()->text().contains("Choose iTunes Library"));
}

TEST(PlaylistSourceWithoutLibrary, TheHintNamesALibraryThatCannotBeRead)
{
    TempHome home;
    const QString usual = home.home() + "/Music/iTunes/iTunes Music Library.xml";
    // mkpath creates the last part as a folder too, so the path exists but cannot be read as a
    // file. That differs from the test above, where nothing is there at all.
    QDir().mkpath(usual); // a folder where the library should be
    TrackListHarness h;
    QTreeView outline;
    QV_PlaylistSourceController source;
    source.setTracks(&h.tracks);
    source.setPlaylistOutlineView(&outline);
    source.setup();
    outline.show();
    ASSERT_TRUE(source.noLibraryHint());
    EXPECT_TRUE(source.noLibraryHint()->isVisible());
    const QString text = source.noLibraryHint()->text();
    // The hint must give both the path and the reason, and still tell how to choose another
    // library. The text is printed on failure, since the combined condition does not show which
    // part was missing.
    EXPECT_TRUE(text.contains(usual) && text.contains("folder")) << text.toStdString();
    EXPECT_TRUE(text.contains("Choose iTunes Library")) << text.toStdString();
}

} // namespace
