#pragma once
// The track list: the songs of the selected playlist or folder, as the model of the main window's
// track table. It keeps content (every record of the list), filter (the search text) and rows
// (the content records that pass the filter, in content order) itself. It builds the records of a
// playlist or a folder scan, sorts them by the list's stored order, searches them as the user
// types, marks the playing row and hands the queue what the user starts. It also reads the
// iTunes library once for the whole program.
//
// Main thread only. A playlist is built on the spot (it only reads the library and stats files);
// a folder scan opens every file and may take long, so it runs on the worker pool while the table
// shows that it is busy, and the load is finished on the main thread when the scan is done.
#include "library/QV_iTunesLibrary.h"
#include "library/QV_iTunesLibraryReading.h"
#include "library/record/QV_TrackRecord.h"
#include "settings/QV_SortDescriptor.h"

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <unordered_map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;
class QWidget;
class QV_QueueController;
class QV_SettingsController;

class QV_TrackController : public QAbstractTableModel {
    Q_OBJECT
public:
    // The table's columns; each column's identifier is the record key it shows and sorts by.
    // The file-name column tells songs of the same title apart; it starts hidden and is not
    // sorted by (its identifier is no record key).
    enum Column { PlayingColumn, SettingsColumn, TitleColumn, ArtistColumn, AlbumColumn,
                  LengthColumn, FileNameColumn, ColumnCount };
    static QString columnIdentifier(int column);
    // The column whose identifier is key, or -1.
    static int columnWithIdentifier(const QString& key);

    explicit QV_TrackController(QObject* parent = nullptr);
    ~QV_TrackController() override;

    // Observes the program's notifications, clears the list ID and the table's sort list.
    void setup();

    // The library, read on first use through the "com.apple.iApps" domain and then held, or
    // nullptr when there is none; either outcome stands until forgetiTunesLibrary(). While a
    // read started by readiTunesLibraryInBackground() runs, this waits for it.
    std::shared_ptr<const QV_iTunesLibrary> iTunesLibraryDictionary();
    // The file read and, when it gave no library, why (for the playlist tree's message).
    const QV_iTunesLibraryReading& iTunesLibraryReading();
    // Starts reading the library on the worker pool, so that start-up goes on meanwhile;
    // iTunesLibraryRead() is emitted on the main thread when it is in.
    void readiTunesLibraryInBackground();
    bool isReadingiTunesLibrary() const { return _pendingLibrary.isValid(); }
    // Holds a library read elsewhere (one the user just chose).
    void useiTunesLibraryReading(QV_iTunesLibraryReading reading);
    // Drops the held library so the next call reads the domain again (a new library was chosen).
    void forgetiTunesLibrary();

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
    // Scrolls the playing row into the middle part of the view when it is not visible.
    void scrollToCurrentTrack();

    // Notification handlers.
    void appDidLaunch();
    void autoLoadTrack();
    void currentTrackChanged();
    void updateSongSettings();
    void updateIsPlaying();

    // The table's sort list (first pair primary). Setting it sorts (sortDescriptorsDidChange).
    QList<QV_SortDescriptor> sortDescriptors() const { return _sortDescriptors; }
    void setSortDescriptors(const QList<QV_SortDescriptor>& descriptors);
    // A click on a sortable header: that column first, or its direction reversed if it is first.
    void headerClicked(int column);

    // --- list controller ---
    const QList<QV_Track>& content() const { return _content; }
    const QList<QV_Track>& arrangedObjects() const { return _rows; }
    QV_Track recordAtRow(int row) const;
    QV_ListID listID() const { return _listID; }

    // --- references set by the window layout ---
    QV_QueueController* queue() const { return _queue; }
    void setQueue(QV_QueueController* queue) { _queue = queue; }
    QV_SettingsController* settings() const { return _settings; }
    void setSettings(QV_SettingsController* settings) { _settings = settings; }
    QTableView* trackTableView() const;
    // Makes this the table's model; wires header clicks, double-click and Return.
    void setTrackTableView(QTableView* table);
    // The search field: its text is applied as the user types.
    void setSearchField(QLineEdit* field);
    // The caption that shows trackCount ("", "1 song", "N songs").
    void setTrackCountField(QLabel* field);

    quint64 trackCount() const { return _trackCount; }
    void setTrackCount(quint64 count);

    // Where autoLoadTrack draws a random row with shuffle on; tests may fix it.
    void setRandomSource(std::function<quint32()> source) { _random = std::move(source); }

    // --- table model ---
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int highlightedColumn() const { return _highlightedColumn; }

signals:
    // Emitted at the end of every load (content, sort and count in place), for start-up timing.
    void listLoaded();
    // A folder scan started (true) or the table is no longer busy (false).
    void loadingChanged(bool loading);
    // The library read in the background is in (or is known to be missing or unreadable).
    void iTunesLibraryRead();

private:
    void finishLoad(QList<QV_Track> result, const QV_ListID& listID);
    void scanFinished(quint64 generation);
    // Drops the running scan, if any: it is told to stop and its result never arrives.
    void dropPendingScan();
    void setBusy(bool busy);
    void showTrackCount();
    void tableViewSortDescriptorsDidChange();
    struct FoldedFields {
        QString title, artist, album;
    };
    const FoldedFields& foldedFields(const QV_Track& record);
    void deriveRows();
    void rearrangeKeepingSelection(const std::function<void()>& rearrange);
    void markHeader(const QV_SortDescriptor& primary);
    QString currentInode() const;
    QV_Track currentTrack() const;
    void playRecord(const QV_Track& track);
    void setTableEnabled(bool enabled);
    void scrollRowToVisible(int row);
    int selectedRow() const;
    void deselectAll();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<QV_Track> _content;
    QList<QV_Track> _rows;
    QString _filterText;
    // Search-folded title, artist and album per record, made on first use by a search.
    std::unordered_map<const QV_TrackRecord*, FoldedFields> _foldedFields;
    QList<QV_SortDescriptor> _sortDescriptors;
    QStringList _headerTitles;
    int _highlightedColumn = -1;
    QV_ListID _listID;
    QV_iTunesLibraryReading _iTunesLibrary;
    bool _iTunesLibraryLookedFor = false;
    QFuture<QV_iTunesLibraryReading> _pendingLibrary;
    quint64 _iTunesLibraryGeneration = 0; // a background read's result is taken only in its own
    QV_QueueController* _queue = nullptr;
    QV_SettingsController* _settings = nullptr;
    QPointer<QTableView> _trackTableView;
    QPointer<QLabel> _trackCountField;
    quint64 _trackCount = 0;
    bool _tableHadFocus = false;
    // Where the keyboard focus went when the table was disabled for a load.
    QPointer<QWidget> _focusTakenBy;

    // The folder scan running, if any. Every load takes the next generation; a scan's result is
    // taken only while its generation is still the latest.
    quint64 _loadGeneration = 0;
    QPointer<QFutureWatcher<QList<QV_Track>>> _scanWatcher;
    std::shared_ptr<std::atomic<bool>> _scanCancelled;
    QV_ListID _scanListID;
    bool _busy = false;
    std::function<quint32()> _random;
    FolderScanner _folderScanner;
};
