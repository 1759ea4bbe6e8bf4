// Songs dropped on the main window (and handed over by a later start or the desktop's service,
// which take the same way in): the folder tab shows the song's folder, which becomes one of the
// user's folders when it is under none, and the song plays.
#include "app/QV_MainWindow.h"
#include "app/QV_MprisService.h"
#include "app/QV_Program.h"
#include "app/QV_SongOpener.h"
#include "app/QV_SourceTabView.h"
#include "audio/QV_AudioController.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_TrackController.h"
#include "library/QV_TrackListBuilder.h"
#include "platform/workspace/QV_NativePath.h"
#include "queue/QV_QueueController.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/eventually.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTableView>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

QByteArray playingBytes(QV_Program& program)
{
    const QV_Track track = program.audio()->currentTrack();
    return track && track->fileURL() ? QV_NativePath::fromFileURL(*track->fileURL()).bytes() : QByteArray();
}

// Gives an empty string both when there is no current track and when the track has no file URL, so
// a test can compare with QString() to say that nothing is loaded.
QString playingPath(QV_Program& program)
{
    const QV_Track track = program.audio()->currentTrack();
    return track && track->fileURL() ? track->fileURL()->toLocalFile() : QString();
}

// A drag of urls entering the window and dropped on it; whether the window took it.
bool dropOn(QWidget* window, const QList<QUrl>& urls)
{
    // Both events keep only a pointer to this data, so it has to outlive the two sendEvent calls.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // Qt delivers a drop only to a widget that accepted the drag entering it. Sending the drop
    // after a refusal would test something a user cannot do, so a refusal already counts as not
    // taken.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

class SongOpener : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare whole path strings, so symbolic links in the temporary folder's path
        // are resolved once here and every expected path is built from the result.
        root = QFileInfo(home.home()).canonicalFilePath();
        for (const char* folder : {"/Music/Etudes", "/Desktop/new"})
            ASSERT_TRUE(QDir().mkpath(root + folder));
        qvtest::ToneFile tone;
        // Long enough for a song to be still playing when a test looks; a very short one could
        // end, and the queue move on, before the checks ran.
        tone.seconds = 5;
        for (const char* song : {"/Music/Etudes/one.wav", "/Music/Etudes/two.wav", "/Desktop/new/three.wav"})
            ASSERT_EQ(qvtest::writeToneFile(root + song, tone), "");
        // Built only now, with the private HOME in place and the songs already on disk.
        program = std::make_unique<QV_Program>();
        ASSERT_TRUE(program->build());
        ASSERT_TRUE(qvtest::eventually([&] { return program->hasFinishedLaunching(); }));
        // The user's own folder, shown on the playlist tab: the drops must switch tabs.
        program->folders()->addDirectoryToFolderList(QUrl::fromLocalFile(root + "/Music"));
        program->folders()->storeFolders();
    }

    QString selectedFolder() const
    {
        // With no folder selected this is an empty string, which equals none of the expected
        // paths.
        QV_FolderItem* item = program->folders()->selectedFolder();
        return item ? item->itemID() : QString();
    }

    // Members are destroyed in reverse order, so the program goes first, while its private home
    // still exists.
    qvtest::TempHome home;
    QString root;
    std::unique_ptr<QV_Program> program;
};

} // namespace

TEST_F(SongOpener, ADroppedSongUnderAUserFolderShowsItsFolderAndPlays)
{
    QV_MainWindow* window = program->mainWindow();
    ASSERT_TRUE(dropOn(window, {QUrl::fromLocalFile(root + "/Music/Etudes/two.wav")}));
    ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == root + "/Music/Etudes/two.wav"; }))
        << playingPath(*program).toStdString();
    EXPECT_TRUE(program->audio()->isRunning());
    EXPECT_EQ(program->sourceTabView()->indexOfSelectedTabViewItem(), int(QV_SourceTabView::FolderTab));
    EXPECT_EQ(selectedFolder(), root + "/Music/Etudes") << "the subfolder is shown, no new folder added";
    EXPECT_EQ(program->settings()->folderDataArray(), QVariantList{root + "/Music"});
    // The song plays before its folder is listed.
    ASSERT_TRUE(qvtest::eventually([&] { return !program->tracks()->isLoading(); }));
    EXPECT_EQ(window->trackTableView()->model()->rowCount(), 2);
}

TEST_F(SongOpener, AnotherSongOfTheFolderShownPlaysInItsTurn)
{
    // The first round brings up the folder; the next two ask for a song of a folder already shown,
    // the last going back to one that has played before.
    for (const char* song : {"/Music/Etudes/one.wav", "/Music/Etudes/two.wav", "/Music/Etudes/one.wav"}) {
        SCOPED_TRACE(song);
        program->songOpener()->openPaths({root + song});
        ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == root + song; }))
            << playingPath(*program).toStdString();
    }
}

// The folder's listing held back: the song sounds meanwhile, and once the listing is in its row is
// selected and marked and Next follows the folder, as after a double-click on the row.
TEST_F(SongOpener, ASongPlaysBeforeItsFolderIsListedAndTheQueueFollowsTheFolderOnceItIs)
{
    auto listingHeld = std::make_shared<std::atomic<bool>>(true);
    program->tracks()->setFolderScanner([listingHeld](const QUrl& folder, const std::atomic<bool>& cancelled) {
        while (*listingHeld && !cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return QV_TrackListBuilder::recordsForFolder(folder, 0, &cancelled);
    });
    const QString one = root + "/Music/Etudes/one.wav";
    program->songOpener()->openPaths({one});
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning(); }));
    EXPECT_EQ(playingPath(*program), one);
    EXPECT_TRUE(program->tracks()->isLoading()) << "the song did not wait for its folder";
    EXPECT_EQ(selectedFolder(), root + "/Music/Etudes");

    listingHeld->store(false);
    ASSERT_TRUE(qvtest::eventually([&] { return !program->tracks()->isLoading(); }));
    QTableView* table = program->mainWindow()->trackTableView();
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    const QV_Track row = program->tracks()->arrangedObjects().at(selected.first().row());
    EXPECT_EQ(row->fileURL()->toLocalFile(), one);
    EXPECT_TRUE(row->isPlaying());
    EXPECT_EQ(program->queue()->queuedListID(), program->tracks()->listID());
    EXPECT_EQ(program->queue()->arrangedObjects().size(), 2);

    program->queue()->playNextTrack();
    EXPECT_EQ(playingPath(*program), root + "/Music/Etudes/two.wav");
}

TEST_F(SongOpener, ASongPutInTheShownFolderAfterItWasListedPlays)
{
    program->songOpener()->openPaths({root + "/Music/Etudes/one.wav"});
    ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == root + "/Music/Etudes/one.wav"; }));
    ASSERT_EQ(qvtest::writeToneFile(root + "/Music/Etudes/four.wav", {}), "");
    program->songOpener()->openPaths({root + "/Music/Etudes/four.wav"});
    ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == root + "/Music/Etudes/four.wav"; }))
        << playingPath(*program).toStdString();
    // The song plays before its folder is listed.
    ASSERT_TRUE(qvtest::eventually([&] { return !program->tracks()->isLoading(); }));
    EXPECT_EQ(program->mainWindow()->trackTableView()->model()->rowCount(), 3);
}

// A song of the folder the list shows plays the record of its row, as a double-click would; a
// file put in its place since the listing (a tag editor's new copy) is read afresh.
TEST_F(SongOpener, ASongReplacedSinceItsFolderWasListedPlaysWithItsNewTags)
{
    const QString song = root + "/Music/Etudes/tagged.flac";
    qvtest::ToneFile tone;
    tone.kind = qvtest::AudioFileKind::Flac;
    tone.title = "Before";
    ASSERT_EQ(qvtest::writeToneFile(song, tone), "");
    program->songOpener()->openPaths({song});
    ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == song && !program->tracks()->isLoading(); }));
    EXPECT_EQ(program->audio()->currentTrack()->title(), "Before");

    tone.title = "After";
    ASSERT_EQ(qvtest::writeToneFile(song + ".part", tone), "");
    ASSERT_EQ(std::rename(QFile::encodeName(song + ".part").constData(), QFile::encodeName(song).constData()), 0);
    program->songOpener()->openPaths({song});
    EXPECT_EQ(playingPath(*program), song);
    EXPECT_TRUE(program->audio()->isRunning());
    EXPECT_EQ(program->audio()->currentTrack()->title(), "After");
}

TEST_F(SongOpener, ADroppedFolderUnderNoUserFolderIsAddedAndItsFirstSongPlays)
{
    program->mainWindow()->searchField()->setText("no such song"); // a search would hide it
    ASSERT_TRUE(dropOn(program->mainWindow(), {QUrl::fromLocalFile(root + "/Desktop/new")}));
    ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == root + "/Desktop/new/three.wav"; }))
        << playingPath(*program).toStdString();
    EXPECT_EQ(selectedFolder(), root + "/Desktop/new");
    // The order counts in this comparison: the new folder comes after the one stored in SetUp.
    EXPECT_EQ(program->settings()->folderDataArray(), (QVariantList{root + "/Music", root + "/Desktop/new"}));
    EXPECT_TRUE(program->mainWindow()->searchField()->text().isEmpty());
}

TEST_F(SongOpener, OnlyFilesOnThisComputerAreTaken)
{
    // Both addresses end in a song's file name, so it is the scheme, not the extension, that has
    // to rule them out.
    for (const QUrl& url : {QUrl("https://example.org/song.mp3"), QUrl("sftp://host/music/song.mp3")}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_FALSE(dropOn(program->mainWindow(), {url}));
    }
    // Opening a path that is gone changes nothing.
    program->songOpener()->openPaths({root + "/Music/Etudes/gone.wav"});
    // No song was started earlier in this test, so an empty path means the missing file did not
    // become the current track.
    EXPECT_EQ(playingPath(*program), QString());
    EXPECT_EQ(program->settings()->folderDataArray(), QVariantList{root + "/Music"});
}

// A Latin-1 name ("caf\xe9.wav", from an older system's disk) is opened by its bytes, whether the
// desktop's media-player service names it or a file manager drops it.
TEST_F(SongOpener, ASongNamedInLatin1OpensFromTheServiceAndFromADrop)
{
    const QByteArray folder = QFile::encodeName(root + "/Music/Etudes");
    const QByteArray song = folder + "/caf\xe9.wav";
    ASSERT_EQ(std::rename(QFile::encodeName(root + "/Music/Etudes/two.wav").constData(), song.constData()), 0);
    const QUrl address = QV_NativePath(song).fileURL();
    ASSERT_TRUE(address.toString().endsWith("/caf%E9.wav")) << address.toString().toStdString();

    QV_MprisService service({program->audio(), program->mainWindow(), nullptr, nullptr});
    QObject::connect(&service, &QV_MprisService::openRequested, program->songOpener(), &QV_SongOpener::openPaths);
    service.openUri(address.toString());
    ASSERT_TRUE(qvtest::eventually([&] { return playingBytes(*program) == song; })) << playingBytes(*program).toStdString();

    program->songOpener()->openPaths({root + "/Music/Etudes/one.wav"});
    ASSERT_TRUE(qvtest::eventually([&] { return playingPath(*program) == root + "/Music/Etudes/one.wav"; }));
    ASSERT_TRUE(dropOn(program->mainWindow(), {address}));
    ASSERT_TRUE(qvtest::eventually([&] { return playingBytes(*program) == song; })) << playingBytes(*program).toStdString();
    std::remove(song.constData()); // the home's clean-up cannot name it
}
