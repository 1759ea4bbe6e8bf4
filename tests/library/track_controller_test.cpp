// The track list on the fixture library and real files: building a playlist's records, search,
// sort with its header marks and stored order, the playing mark, and starting songs by the table's
// action or by the play button on an empty player.
#include "itunes_fixture.h"
#include "track_list_harness.h"

#include "library/QV_TrackListBuilder.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "ui/QV_TableHeaderCell.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvtest;

namespace {

class TrackControllerTest : public ::testing::Test {
protected:
    ITunesFixture fixture;
    TrackListHarness h;
    QV_TrackController& tracks = h.tracks;

    void load(const QString& id) { h.loadPlaylist(id); }
};

TEST_F(TrackControllerTest, BuildsOneRecordPerPlaylistItemOfTheLibrary)
{
    const QString blackbird = fixture.audioPath("blackbird.wav");
    ASSERT_TRUE(h.settings.setValuesForInode({90.0f, 0.0f}, ITunesFixture::inodeOf(blackbird)));
    QSignalSpy loaded(&tracks, &QV_TrackController::listLoaded);
    load(musicPlaylistID);

    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(tracks.listID(), musicPlaylistID);
    // Items naming no track (999, a "Track ID" text) are left out; "order" keeps the item's place.
    ASSERT_EQ(tracks.trackCount(), 7u);
    EXPECT_EQ(h.countField.text(), "7 songs");
    EXPECT_EQ(h.titles(), QStringList({"Blackbird", "no name song.wav", "Café del Mar", "Été indien",
                                       "Radio Stream", "Wrong Types", "Folder Named Like A Song"}));

    const QList<QV_Track>& rows = tracks.arrangedObjects();
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->order(), i + 1);

    const QV_Track& first = rows[0];
    EXPECT_EQ(first->fileURL(), QUrl::fromLocalFile(blackbird)); // "localhost" dropped
    EXPECT_EQ(first->inode(), ITunesFixture::inodeOf(blackbird));
    EXPECT_EQ(first->artist(), "The Beatles");
    EXPECT_FLOAT_EQ(first->durationSeconds(), 215.0f);
    EXPECT_TRUE(first->hasSettings());
    EXPECT_FALSE(first->isPlaying());

    // No "Name" and no "Artist": the file name (percent escapes decoded) and "".
    EXPECT_EQ(rows[1]->artist(), "");
    EXPECT_EQ(rows[1]->inode(), ITunesFixture::inodeOf(fixture.audioPath("no name song.wav")));
    EXPECT_FLOAT_EQ(rows[1]->durationSeconds(), 1.5f);
    EXPECT_FALSE(rows[1]->hasSettings());
    EXPECT_EQ(rows[2]->inode(), ITunesFixture::inodeOf(fixture.audioPath("café.wav")));

    // A location from another machine and a track with no location: listed, placeholder inode.
    EXPECT_EQ(rows[3]->inode(), QV_TrackRecord::placeholderInode);
    EXPECT_EQ(rows[3]->album(), "");
    EXPECT_FLOAT_EQ(rows[3]->durationSeconds(), 0.0f);
    EXPECT_EQ(rows[4]->inode(), QV_TrackRecord::placeholderInode);
    EXPECT_FALSE(rows[4]->fileURL().has_value());

    // Values of the wrong type fall back like absent ones; a FIFO is stat'ed, never opened.
    EXPECT_EQ(rows[5]->artist(), "");
    EXPECT_EQ(rows[5]->album(), "");
    EXPECT_FLOAT_EQ(rows[5]->durationSeconds(), 0.0f);
    EXPECT_EQ(rows[5]->inode(), ITunesFixture::inodeOf(fixture.audioPath("pipe.wav")));

    // The same item built in a second load gives an equal record.
    const QV_Track before = first;
    load(musicPlaylistID);
    EXPECT_NE(tracks.arrangedObjects()[0], before);
    EXPECT_TRUE(sameTrackValues(tracks.arrangedObjects()[0], before));
}

TEST_F(TrackControllerTest, SearchIgnoresCaseAndDiacriticsAndFollowsTheTyping)
{
    load(musicPlaylistID);
    struct Case {
        const char* text;
        QStringList titles;
    };
    const QStringList all = h.titles();
    const Case cases[] = {
        {"beatles", {"Blackbird"}},         // artist
        {"BEATLES", {"Blackbird"}},
        {"cafe", {"Café del Mar"}},          // title and album "Cafés"
        {"ÉTÉ", {"Été indien"}},
        {"demos &", {"no name song.wav"}},   // album, taken literally
        {".*", {}},                          // not a pattern
        {"", all},
    };
    for (const Case& c : cases) {
        // Typed into the search field: applied as the text changes.
        h.searchField.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(h.titles(), c.titles) << c.text;
        EXPECT_EQ(tracks.trackCount(), quint64(c.titles.size())) << c.text;
    }
    h.searchField.setText("xyz");
    EXPECT_EQ(h.countField.text(), "");

    // The search text stays across loads and applies to the new list; hidden records stay in
    // the content.
    h.searchField.setText("caf");
    load(warmupsPlaylistID);
    EXPECT_EQ(h.titles(), QStringList({"Café del Mar", "Café del Mar"}));
    EXPECT_EQ(tracks.content().size(), 3);
    EXPECT_EQ(h.countField.text(), "2 songs");
}

TEST_F(TrackControllerTest, HeaderClicksSortWithMarksTieBreakersAndStoredOrder)
{
    load(musicPlaylistID);
    QHeaderView* header = h.table.horizontalHeader();
    auto headerText = [&](int column) { return tracks.model()->headerData(column, Qt::Horizontal).toString(); };
    auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };

    clickHeader(QV_TrackListModel::TitleColumn);
    EXPECT_EQ(headerText(QV_TrackListModel::TitleColumn), QString("Title  \u25B2"));
    EXPECT_EQ(h.titles().first(), "Blackbird");
    EXPECT_EQ(h.titles().last(), "Wrong Types");
    EXPECT_EQ(h.settings.sortDescriptorForListID(musicPlaylistID), (QV_SortDescriptor{"title", true}));

    h.selectRow(0); // "Blackbird": a sort keeps the song selected where it moves
    clickHeader(QV_TrackListModel::TitleColumn);
    EXPECT_EQ(headerText(QV_TrackListModel::TitleColumn), QString("Title  \u25BC"));
    EXPECT_EQ(h.titles().first(), "Wrong Types");
    ASSERT_EQ(h.table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(h.titles().value(h.table.selectionModel()->selectedRows().first().row()), "Blackbird");
    EXPECT_EQ(h.settings.sortDescriptorForListID(musicPlaylistID), (QV_SortDescriptor{"title", false}));

    // Artist first; the title order (descending) breaks the ties among the three without artist.
    clickHeader(QV_TrackListModel::ArtistColumn);
    EXPECT_EQ(headerText(QV_TrackListModel::ArtistColumn), QString("Artist  \u25B2"));
    EXPECT_EQ(headerText(QV_TrackListModel::TitleColumn), QString("Title")); // mark shown once
    EXPECT_EQ(h.titles(), QStringList({"Wrong Types", "no name song.wav", "Folder Named Like A Song",
                                       "Café del Mar", "Été indien", "Radio Stream", "Blackbird"}));

    // Another list has its own order; coming back restores this one's.
    load(balladsPlaylistID);
    EXPECT_EQ(tracks.sortDescriptors(), (QList<QV_SortDescriptor>{{"order", true}}));
    // In list order no column is highlighted or marked.
    EXPECT_EQ(tracks.model()->highlightedColumn(), -1);
    for (int column = QV_TrackListModel::TitleColumn; column <= QV_TrackListModel::LengthColumn; ++column) {
        EXPECT_FALSE(headerText(column).contains(QChar(0x25B2))) << column;
        EXPECT_FALSE(tracks.model()->headerData(column, Qt::Horizontal, QV_TableHeaderCell::HighlightedRole).toBool());
    }
    load(musicPlaylistID);
    EXPECT_EQ(tracks.sortDescriptors(), (QList<QV_SortDescriptor>{{"artist", true}}));
    EXPECT_EQ(h.titles().last(), "Blackbird");

    // Sorted back to "order" ascending, the list has no stored sort of its own.
    tracks.setSortDescriptors({QV_SortDescriptor::defaultSort()});
    EXPECT_EQ(h.settings.sortDescriptorForListID(musicPlaylistID), QV_SortDescriptor::defaultSort());
    EXPECT_EQ(h.titles().first(), "Blackbird");
}

TEST_F(TrackControllerTest, SortingTheQueuedListReordersTheQueueOnlyWithShuffleOff)
{
    load(musicPlaylistID);
    h.queue.setPlayQueueWithListID(tracks.content(), musicPlaylistID);

    tracks.headerClicked(QV_TrackListModel::TitleColumn);
    tracks.headerClicked(QV_TrackListModel::TitleColumn); // title descending
    EXPECT_EQ(h.queue.arrangedObjects(), tracks.content());
    EXPECT_EQ(h.queue.arrangedObjects().first()->title(), "Wrong Types");

    h.queue.setIsShuffling(true);
    h.queue.shuffleButtonPressed();
    const QList<QV_Track> shuffled = h.queue.arrangedObjects();
    tracks.headerClicked(QV_TrackListModel::AlbumColumn);
    EXPECT_EQ(h.queue.arrangedObjects(), shuffled);

    // The queue holds another list: sorting this one leaves it alone.
    h.queue.setIsShuffling(false);
    load(balladsPlaylistID);
    h.queue.setPlayQueueWithListID(tracks.content(), balladsPlaylistID);
    load(musicPlaylistID);
    tracks.headerClicked(QV_TrackListModel::TitleColumn);
    EXPECT_EQ(h.queue.queuedListID(), balladsPlaylistID);
    EXPECT_EQ(h.queue.arrangedObjects().size(), 1);
}

TEST_F(TrackControllerTest, PlayingMarkFollowsTheCurrentTrackOnEveryRowOfItsFile)
{
    load(warmupsPlaylistID); // Café, Blackbird, Café
    h.selectRow(0);
    tracks.trackSelectedForPlayback();
    ASSERT_EQ(h.audio->currentTrack(), tracks.arrangedObjects()[0]);
    const QList<QV_Track>& rows = tracks.arrangedObjects();
    EXPECT_TRUE(rows[0]->isPlaying());
    EXPECT_FALSE(rows[1]->isPlaying());
    EXPECT_TRUE(rows[2]->isPlaying()); // the same file listed twice
    EXPECT_FALSE(tracks.model()->data(tracks.model()->index(0, QV_TrackListModel::PlayingColumn), Qt::DecorationRole).isNull());
    EXPECT_TRUE(tracks.model()->data(tracks.model()->index(1, QV_TrackListModel::PlayingColumn), Qt::DecorationRole).isNull());

    // The queue took the whole list, in its shown order, with its ID.
    EXPECT_EQ(h.queue.queuedListID(), warmupsPlaylistID);
    EXPECT_EQ(h.queue.arrangedObjects(), tracks.content());

    h.audio->emptyPlayer();
    for (const QV_Track& r : tracks.arrangedObjects())
        EXPECT_FALSE(r->isPlaying());

    // Songs whose files could not be read share the placeholder inode but not the mark.
    load(musicPlaylistID);
    const QV_Track foreign = tracks.arrangedObjects()[3];
    ASSERT_EQ(foreign->inode(), QV_TrackRecord::placeholderInode);
    EXPECT_NE(h.audio->loadTrackObject(foreign), 0); // still the current track while it fails
    ASSERT_EQ(h.audio->currentTrack(), foreign);
    for (const QV_Track& r : tracks.arrangedObjects())
        EXPECT_FALSE(r->isPlaying()) << r->title().toStdString();
}

TEST_F(TrackControllerTest, SongsWhoseLocationCannotPlayFailAtOnceWithTheErrorText)
{
    load(musicPlaylistID);
    // Another machine's path, no location, a FIFO (never opened, so never blocking), a folder.
    for (int row : {3, 4, 5, 6}) {
        const QString title = tracks.arrangedObjects()[row]->title();
        h.selectRow(row);
        tracks.trackSelectedForPlayback();
        EXPECT_TRUE(h.errorField.text().startsWith("Error loading '" + title + "' (")) << h.errorField.text().toStdString();
        EXPECT_EQ(h.audio->currentTrack(), nullptr) << title.toStdString();
        EXPECT_EQ(h.queue.queuedListID(), musicPlaylistID);
    }
}

TEST_F(TrackControllerTest, PlayPressedOnAnEmptyPlayerPicksARow)
{
    load(musicPlaylistID);
    struct Case {
        const char* what;
        int selected; // -1: none
        bool shuffle;
        int expectedRow;
    };
    const Case cases[] = {{"the selected row", 2, true, 2}, {"a random row with shuffle on", -1, true, 1},
                          {"the first row with shuffle off", -1, false, 0}};
    tracks.setRandomSource([] { return quint32(7 * 1000 + 1); }); // 7001 % 7 rows = 1
    for (const Case& c : cases) {
        h.audio->emptyPlayer();
        h.table.clearSelection();
        if (c.selected >= 0)
            h.selectRow(c.selected);
        h.queue.setIsShuffling(c.shuffle);
        emit h.audio->playPressedOnEmpty();
        EXPECT_EQ(h.audio->currentTrack(), tracks.arrangedObjects()[c.expectedRow]) << c.what;
        EXPECT_EQ(h.queue.queuedListID(), musicPlaylistID) << c.what;
    }

    // No rows: the queue's rows are emptied (its list and ID stay) and the player too.
    h.searchField.setText("no such song");
    emit h.audio->playPressedOnEmpty();
    EXPECT_TRUE(h.queue.arrangedObjects().isEmpty());
    EXPECT_EQ(h.queue.queuedListID(), musicPlaylistID);
    EXPECT_EQ(h.audio->currentTrack(), nullptr);
}

TEST_F(TrackControllerTest, SongSettingsChangeRedrawsTheSettingsMark)
{
    load(musicPlaylistID);
    const QV_Track first = tracks.arrangedObjects()[0];
    QSignalSpy changed(tracks.model(), &QAbstractItemModel::dataChanged);
    first->setHasSettings(true);
    emit h.settings.songSettingsChanged();
    ASSERT_GE(changed.count(), 1);
    const QModelIndex topLeft = changed.last().at(0).toModelIndex();
    EXPECT_EQ(topLeft.column(), int(QV_TrackListModel::SettingsColumn));
    EXPECT_FALSE(tracks.model()->data(tracks.model()->index(0, QV_TrackListModel::SettingsColumn), Qt::DecorationRole).isNull());
}

TEST_F(TrackControllerTest, ARebuiltListKeepsTheQueueOnThePlayingSongAndItsSettingsMarks)
{
    load(warmupsPlaylistID); // Café, Blackbird, Café
    h.selectRow(0);
    tracks.trackSelectedForPlayback();
    load(balladsPlaylistID);
    load(warmupsPlaylistID); // new records; the player still holds the old one
    const QList<QV_Track> rows = tracks.arrangedObjects();
    ASSERT_NE(rows[0], h.audio->currentTrack());

    // Saving the song's settings marks every row of its file in the rebuilt list.
    h.audio->setPlaybackSpeedPct(90.0f);
    h.audio->saveSettings();
    auto settingsMarkShown = [&](int row) {
        return !tracks.model()->data(tracks.model()->index(row, QV_TrackListModel::SettingsColumn), Qt::DecorationRole).isNull();
    };
    EXPECT_TRUE(settingsMarkShown(0));
    EXPECT_FALSE(settingsMarkShown(1));
    EXPECT_TRUE(settingsMarkShown(2));

    // A re-sort (Blackbird, Café, Café) moves the queue's position with the playing song.
    tracks.headerClicked(QV_TrackListModel::TitleColumn);
    EXPECT_EQ(h.queue.currentIndex(), 1u);
    h.queue.setIsShuffling(true);
    h.queue.shuffleButtonPressed();
    EXPECT_EQ(h.queue.currentIndex(), 0u);
    h.queue.setIsShuffling(false);
    h.queue.shuffleButtonPressed();
    h.queue.playNextTrack();
    ASSERT_TRUE(h.audio->currentTrack());
    EXPECT_EQ(h.audio->currentTrack()->order(), 3) << "the second row of the same file comes next";
}

TEST(PlaylistLocations, ALocationInTheOtherUnicodeFormNamesTheFileOnDisk)
{
    TempHome home;
    const QString cafe = QString::fromUtf8("Caf\u00e9 cr\u00e8me.wav");
    struct Case {
        QString onDisk, inLibrary;
    };
    const Case cases[] = {
        {home.home() + "/" + cafe.normalized(QString::NormalizationForm_C), home.home() + "/" + cafe.normalized(QString::NormalizationForm_D)},
        {home.home() + "/d/" + cafe.normalized(QString::NormalizationForm_D), home.home() + "/d/" + cafe.normalized(QString::NormalizationForm_C)},
    };
    QByteArray tracksXml, itemsXml;
    int id = 0;
    for (const Case& c : cases) {
        ASSERT_NE(c.onDisk, c.inLibrary);
        QDir().mkpath(QFileInfo(c.onDisk).path());
        ToneFile spec;
        spec.seconds = 0.1;
        ASSERT_EQ(writeToneFile(c.onDisk, spec), "");
        ASSERT_FALSE(QFile::exists(c.inLibrary)) << "the file system keeps names as written";
        ++id;
        tracksXml += "<key>" + QByteArray::number(id) + "</key><dict><key>Location</key><string>file://" +
                     QUrl::toPercentEncoding(c.inLibrary, "/") + "</string></dict>";
        itemsXml += "<dict><key>Track ID</key><integer>" + QByteArray::number(id) + "</integer></dict>";
    }
    const auto library = QV_iTunesLibrary::readData(
        "<plist version=\"1.0\"><dict><key>Tracks</key><dict>" + tracksXml + "</dict></dict></plist>");
    ASSERT_TRUE(library);
    const QList<QV_Track> records = QV_TrackListBuilder::recordsForPlaylist(*library, {1, 2});
    ASSERT_EQ(records.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(QV_NativePath::fromFileURL(*records[i]->fileURL()), QV_NativePath::fromText(cases[i].onDisk)) << i;
        EXPECT_EQ(records[i]->inode(), ITunesFixture::inodeOf(cases[i].onDisk)) << i;
    }
}

} // namespace
