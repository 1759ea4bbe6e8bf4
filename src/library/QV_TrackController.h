#pragma once
// The track list: the songs of the selected playlist or folder in the main window's track table.
// It builds the records of a playlist or a folder scan, has its model sort them by the list's
// stored order and filter them as the user types, keeps the playing and settings marks up to
// date and hands the queue what the user starts. Its model (QV_TrackListModel) holds the
// content, filter and rows; its table driver (QV_TrackTableDriver) does what it asks of the
// table; it owns the program's iTunes library (QV_iTunesLibraryLoader).
//
// Main thread only. A playlist is built on the spot (it only reads the library and stats files);
// a folder scan opens every file and may take long, so it runs on the worker pool while the table
// shows that it is busy, and the load is finished on the main thread when the scan is done.
#include "library/QV_TrackListModel.h"
#include "library/QV_TrackTableDriver.h"
#include "library/QV_iTunesLibrary.h"
#include "library/QV_iTunesLibraryLoader.h"
#include "library/record/QV_TrackRecord.h"
#include "settings/QV_SortDescriptor.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;
class QV_QueueController;
class QV_SettingsController;

class QV_TrackController : public QObject {
    Q_OBJECT
public:
    explicit QV_TrackController(QObject* parent = nullptr);
    ~QV_TrackController() override;

    // Observes the program's notifications, clears the list ID and the table's sort list.
    void setup();

    QV_iTunesLibraryLoader& iTunesLibrary() { return _iTunesLibrary; }

    // Replaces the content with the songs of a playlist (its items' track IDs, in order).
    void getTracksForiTunesPlaylistArrayPlaylistID(const QV_PlaylistItemArray& playlistArray,
                                                   const QV_ListID& playlistID);
    // Replaces the content with the audio files directly inside folder `url` (not hidden, not in
    // subfolders), in name order. Entries that are not regular files are never opened.
    // Returns at once: the scan runs on the worker pool while the table is busy (disabled, the
    // caption "Scanning…", a busy cursor) and the old rows stay. When it is done the load is
    // finished on the main thread (listLoaded). A later load, of another folder or a playlist,
    // wins over a scan still running: that scan's result is dropped.
    void scanForAudioFilesStartingAtURLFolderID(const QUrl& url, const QV_ListID& folderID);
    // Whether a folder scan is running.
    bool isLoading() const { return _scanWatcher != nullptr; }
    // Waits for the running scan, if any, and finishes its load before returning. No events are
    // processed meanwhile. For callers that need the list at once (tests).
    void waitForPendingLoad();
    // The scan that runs on the worker pool: the folder and a flag set once its result is no longer
    // wanted. The real one is QV_TrackListBuilder::recordsForFolder; tests may slow it down.
    using FolderScanner = std::function<QList<QV_Track>(const QUrl& folder, const std::atomic<bool>& cancelled)>;
    void setFolderScanner(FolderScanner scanner) { _folderScanner = std::move(scanner); }

    // The search field's action: filters on title, artist or album containing the text,
    // without regard to case or diacritics.
    void searchTextEntered(const QString& text);
    // The table's action (double-click or Return): plays the selected row.
    void trackSelectedForPlayback(QObject* sender = nullptr);
    // A song opened from outside before its folder is listed: its record, built from its file,
    // starts at once, the queue holding it alone (under no list) until the listing is in.
    void playAheadOfListing(const QV_Track& record);
    // Once the list is in: when `record` still plays, the queue takes the list, as a double-click
    // on the song's row would have given it.
    void queueListAroundPlayingSong(const QV_Track& record);
    // Scrolls the playing row into the middle part of the view when it is not visible.
    void scrollToCurrentTrack();

    // Notification handlers.
    void appDidLaunch();
    void autoLoadTrack();
    void currentTrackChanged();
    void updateSongSettings();
    void updateIsPlaying();

    // The table's sort list (first pair primary). Setting it sorts (sortDescriptorsDidChange).
    QList<QV_SortDescriptor> sortDescriptors() const { return _model.sortDescriptors(); }
    void setSortDescriptors(const QList<QV_SortDescriptor>& descriptors);
    // A click on a sortable header: that column first, or its direction reversed if it is first.
    void headerClicked(int column);

    // --- list controller ---
    QV_TrackListModel* model() { return &_model; }
    const QList<QV_Track>& content() const { return _model.content(); }
    const QList<QV_Track>& arrangedObjects() const { return _model.arrangedObjects(); }
    QV_ListID listID() const { return _listID; }

    // --- references set by the window layout ---
    void setQueue(QV_QueueController* queue) { _queue = queue; }
    QV_SettingsController* settings() const { return _settings; }
    void setSettings(QV_SettingsController* settings) { _settings = settings; }
    QTableView* trackTableView() const { return _table.tableView(); }
    // Makes the model the table's; wires header clicks, double-click and Return.
    void setTrackTableView(QTableView* table) { _table.setTableView(table); }
    // The search field: its text is applied as the user types.
    void setSearchField(QLineEdit* field);
    // The caption that shows trackCount ("", "1 song", "N songs").
    void setTrackCountField(QLabel* field);

    quint64 trackCount() const { return _trackCount; }
    void setTrackCount(quint64 count);

    // Where autoLoadTrack draws a random row with shuffle on; tests may fix it.
    void setRandomSource(std::function<quint32()> source) { _random = std::move(source); }

signals:
    // Emitted at the end of every load (content, sort and count in place), for start-up timing.
    void listLoaded();
    // A folder scan started (true) or the table is no longer busy (false).
    void loadingChanged(bool loading);

private:
    void finishLoad(QList<QV_Track> result, const QV_ListID& listID);
    void scanFinished(quint64 generation);
    // Drops the running scan, if any: it is told to stop and its result never arrives.
    void dropPendingScan();
    void setBusy(bool busy);
    void showTrackCount();
    void tableViewSortDescriptorsDidChange(const QList<QV_SortDescriptor>& descriptors);
    QString currentInode() const;
    void markHasSettings(const QV_Track& record) const;
    void playRecord(const QV_Track& track);

    QV_TrackListModel _model;
    QV_TrackTableDriver _table{&_model};
    QV_iTunesLibraryLoader _iTunesLibrary;
    QV_ListID _listID;
    QV_QueueController* _queue = nullptr;
    QV_SettingsController* _settings = nullptr;
    QPointer<QLabel> _trackCountField;
    quint64 _trackCount = 0;

    // The folder scan running, if any. Every load takes the next generation; a scan's result is
    // taken only while its generation is still the latest.
    quint64 _loadGeneration = 0;
    QPointer<QFutureWatcher<QList<QV_Track>>> _scanWatcher;
    std::shared_ptr<std::atomic<bool>> _scanCancelled;
    QV_ListID _scanListID;
    std::function<quint32()> _random;
    FolderScanner _folderScanner;
};
