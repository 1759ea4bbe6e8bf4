// The track table as the track list drives it: Return and double-click start the selected row,
// typing never jumps to a row, and the playing row is scrolled to about the middle only when it is
// hidden.
#include "itunes_fixture.h"
#include "track_list_harness.h"

#include "platform/defaults/QV_IAppsDomain.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qvtest;

namespace {

class TrackTableOnTheLibrary : public ::testing::Test {
protected:
    ITunesFixture fixture;
    TrackListHarness h;
    QV_TrackController& tracks = h.tracks;

    void SetUp() override
    {
        h.loadPlaylist(musicPlaylistID);
        ASSERT_EQ(tracks.listID(), musicPlaylistID);
    }
};

TEST_F(TrackTableOnTheLibrary, ReturnAndDoubleClickPlayTheSelectedRow)
{
    // Nothing selected: nothing happens.
    QTest::keyClick(&h.table, Qt::Key_Return);
    EXPECT_EQ(h.audio->currentTrack(), nullptr);

    h.selectRow(2);
    QTest::keyClick(&h.table, Qt::Key_Return);
    EXPECT_EQ(h.audio->currentTrack(), tracks.arrangedObjects()[2]);

    const QRect rect = h.table.visualRect(tracks.model()->index(1, QV_TrackListModel::TitleColumn));
    QTest::mouseClick(h.table.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(h.table.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(h.audio->currentTrack(), tracks.arrangedObjects()[1]);

    // Typing in the table never jumps to a row.
    h.selectRow(0);
    QTest::keyClicks(&h.table, "Wr");
    EXPECT_EQ(h.table.selectionModel()->selectedRows().first().row(), 0);
}

// A list of 100 tracks with no files, for scrolling.
class ScrollTest : public ::testing::Test {
protected:
    TempHome home;
    TrackListHarness h;

    void SetUp() override
    {
        QByteArray tracksXml, itemsXml;
        for (int id = 1; id <= 100; ++id) {
            tracksXml += "<key>" + QByteArray::number(id) + "</key><dict><key>Name</key><string>Song " +
                         QByteArray::number(id) + "</string></dict>";
            itemsXml += "<dict><key>Track ID</key><integer>" + QByteArray::number(id) + "</integer></dict>";
        }
        const QString path = home.home() + "/lib.xml";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<plist version=\"1.0\"><dict><key>Tracks</key><dict>" + tracksXml +
                   "</dict><key>Playlists</key><array><dict><key>Playlist Persistent ID</key><string>P</string>"
                   "<key>Playlist Items</key><array>" + itemsXml + "</array></dict></array></dict></plist>");
        file.close();
        ASSERT_TRUE(QV_IAppsDomain::setLibraryPath(path));
        h.loadPlaylist("P");
        ASSERT_EQ(h.tracks.trackCount(), 100u);
    }

    void markPlaying(int row)
    {
        for (const QV_Track& t : h.tracks.arrangedObjects())
            t->setIsPlaying(false);
        h.tracks.arrangedObjects()[row]->setIsPlaying(true);
    }
};

TEST_F(ScrollTest, ScrollsThePlayingRowToAboutTheMiddleOnlyWhenItIsHidden)
{
    ASSERT_EQ(h.firstVisibleRow(), 0);
    ASSERT_EQ(h.lastVisibleRow(), 19);

    markPlaying(12); // visible: nothing moves
    h.tracks.scrollToCurrentTrack();
    EXPECT_EQ(h.firstVisibleRow(), 0);

    markPlaying(50); // below: row 50 + 10 just becomes visible
    h.tracks.scrollToCurrentTrack();
    EXPECT_EQ(h.lastVisibleRow(), 60);
    EXPECT_EQ(h.firstVisibleRow(), 41);

    markPlaying(35); // above: row 35 - 10 just becomes visible
    h.tracks.scrollToCurrentTrack();
    EXPECT_EQ(h.firstVisibleRow(), 25);

    markPlaying(95); // near the end: no further than the last row
    h.tracks.scrollToCurrentTrack();
    EXPECT_EQ(h.lastVisibleRow(), 99);

    markPlaying(3); // near the top: no further than row 0
    h.tracks.scrollToCurrentTrack();
    EXPECT_EQ(h.firstVisibleRow(), 0);
}

} // namespace
