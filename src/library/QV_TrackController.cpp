/*
 * Fills the track list from a playlist, at once, or from a folder, by a scan on a background pool,
 * and keeps search, sorting, marks and the play queue in step with it. Both kinds of load end in
 * finishLoad(), which marks the records, installs them, applies the list's stored order and emits
 * listLoaded. A newer load replaces a pending scan: dropPendingScan() cancels and disconnects it,
 * and the load generation turns away a late result. Songs are played through the queue, which
 * receives the list's content together with its ID.
 */
#include "library/QV_TrackController.h"

#include "audio/QV_AudioController.h"
#include "library/QV_TrackListBuilder.h"
#include "platform/audio/QV_ThreadPriority.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/threads/QV_BackgroundPool.h"
#include "queue/QV_QueueController.h"
#include "settings/QV_SettingsController.h"
#include "ui/QV_DisplayValues.h"

#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

QV_TrackController::QV_TrackController(QObject* parent)
    : QObject(parent),
      _random([] { return QRandomGenerator::global()->generate(); }),
      _folderScanner([](const QUrl& folder, const std::atomic<bool>& cancelled) {
          return QV_TrackListBuilder::recordsForFolder(folder, 0, &cancelled);
      })
{
    connect(&_table, &QV_TrackTableDriver::headerClicked, this, &QV_TrackController::headerClicked);
    connect(&_table, &QV_TrackTableDriver::actionTriggered, this, [this] { trackSelectedForPlayback(); });
}

QV_TrackController::~QV_TrackController()
{
    // A scan still running stops at its next file; its watcher goes with this object, so its
    // result reaches nothing.
    if (_scanCancelled)
        _scanCancelled->store(true);
}

void QV_TrackController::setup()
{
    QV_NotificationCenter& center = QV_NotificationCenter::defaultCenter();
    center.addObserver(this, QVApplicationDidFinishLaunching, [this] { appDidLaunch(); });
    _listID = QV_ListID();
    _model.setSortDescriptors({});
}

// ---------------------------------------------------------------------------------------------
// Building lists

void QV_TrackController::getTracksForiTunesPlaylistArrayPlaylistID(
    const QV_PlaylistItemArray& playlistArray, const QV_ListID& playlistID)
{
    // The playlist the user chose now wins over a folder scan still running.
    dropPendingScan();
    ++_loadGeneration;
    _table.setTableEnabled(false);
    QList<QV_Track> result;
    // Without a library the result stays empty but still goes through finishLoad(), so the former
    // list does not remain on show under the new ID.
    if (const auto library = _iTunesLibrary.iTunesLibraryDictionary())
        result = QV_TrackListBuilder::recordsForPlaylist(*library, playlistArray);
    finishLoad(std::move(result), playlistID);
}

void QV_TrackController::scanForAudioFilesStartingAtURLFolderID(const QUrl& url,
                                                                const QV_ListID& folderID)
{
    dropPendingScan();
    const quint64 generation = ++_loadGeneration;
    _table.setTableEnabled(false);
    // When this scan replaces one still running the table is already busy, so loadingChanged is
    // not emitted a second time.
    setBusy(true);

    // Shared by the controller and the task, so the flag stays valid for whichever of them lasts
    // longer.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* watcher = new QFutureWatcher<QList<QV_Track>>(this);
    _scanWatcher = watcher;
    _scanCancelled = cancelled;
    _scanListID = folderID;
    // Connected before setFuture(), so that even a scan that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, generation] { scanFinished(generation); });
    // The task holds only copies: it may outlive this controller.
    watcher->setFuture(QtConcurrent::run(qvBackgroundPool(), [scan = _folderScanner, url, cancelled] {
        qvLowerCurrentThreadPriority(); // a scan is background work: playback comes first
        return scan(url, *cancelled);
    }));
}

void QV_TrackController::waitForPendingLoad()
{
    if (!_scanWatcher)
        return;
    _scanWatcher->waitForFinished();
    // Takes the result directly instead of waiting for the event loop to deliver the finished
    // signal. scanFinished() disconnects the watcher, so that signal cannot deliver the same
    // result again.
    scanFinished(_loadGeneration);
}

void QV_TrackController::scanFinished(quint64 generation)
{
    if (generation != _loadGeneration || !_scanWatcher)
        return; // a later load took over, or the result was already taken
    QFutureWatcher<QList<QV_Track>>* watcher = _scanWatcher;
    QList<QV_Track> result = watcher->future().result();
    const QV_ListID listID = _scanListID;
    watcher->disconnect(this);
    // Deleted later because this may be running inside the watcher's own finished signal.
    watcher->deleteLater();
    // The scan's state is cleared before finishLoad(), whose signals may lead a receiver to start
    // another scan; clearing it afterwards would lose the new watcher.
    _scanWatcher = nullptr;
    _scanCancelled.reset();
    finishLoad(std::move(result), listID);
}

// Does not wait for the task, which may run on until it sees the flag; its result then reaches
// nothing. The busy state is left alone, since the load that follows either keeps it or ends it in
// finishLoad().
void QV_TrackController::dropPendingScan()
{
    if (!_scanWatcher)
        return;
    _scanCancelled->store(true);
    _scanWatcher->disconnect(this);
    _scanWatcher->deleteLater();
    _scanWatcher = nullptr;
    _scanCancelled.reset();
}

void QV_TrackController::setBusy(bool busy)
{
    // Only a real change goes further, so loadingChanged alternates between true and false.
    if (busy == _table.isBusy())
        return;
    _table.setBusy(busy);
    showTrackCount();
    emit loadingChanged(busy);
}

void QV_TrackController::finishLoad(QList<QV_Track> result, const QV_ListID& listID)
{
    // The marks the builders leave to the main thread.
    const QString playingInode = currentInode();
    for (const QV_Track& record : result) {
        record->setIsPlaying(QV_TrackListModel::refersToPlayingFile(record, playingInode));
        markHasSettings(record);
    }

    _model.setContent(std::move(result));
    _table.scrollRowToVisible(0);
    _table.deselectAll();

    // Must be set before the sort order is applied: tableViewSortDescriptorsDidChange() stores the
    // order under _listID and compares that ID with the queue's, so the former ID would receive
    // the new list's order.
    _listID = listID;
    const QV_SortDescriptor stored =
        _settings ? _settings->sortDescriptorForListID(listID) : QV_SortDescriptor::defaultSort();
    setSortDescriptors({stored});
    setBusy(false);
    setTrackCount(quint64(arrangedObjects().size()));
    _table.setTableEnabled(true);
    // Emitted last, when the rows, their order, the count and the enabled table are all in place
    // for the receivers.
    emit listLoaded();
}

// ---------------------------------------------------------------------------------------------
// Search and count

void QV_TrackController::searchTextEntered(const QString& text)
{
    _table.keepSelectionAcross([&] { _model.setFilterText(text); });
    setTrackCount(quint64(arrangedObjects().size()));
    _table.scrollRowToVisible(0);
    updateIsPlaying();
}

void QV_TrackController::setTrackCount(quint64 count)
{
    // The number is kept even while a scan hides it, so showTrackCount() can bring it back when
    // the busy state ends.
    _trackCount = count;
    showTrackCount();
}

void QV_TrackController::showTrackCount()
{
    if (!_trackCountField)
        return;
    _trackCountField->setText(_table.isBusy() ? tr("Scanning\u2026")
                                              : QV_DisplayValues::trackCountText(QVariant::fromValue(_trackCount)));
}

void QV_TrackController::setSearchField(QLineEdit* field)
{
    if (field)
        connect(field, &QLineEdit::textChanged, this, &QV_TrackController::searchTextEntered);
}

void QV_TrackController::setTrackCountField(QLabel* field)
{
    _trackCountField = field;
    showTrackCount();
}

// ---------------------------------------------------------------------------------------------
// Sorting

void QV_TrackController::setSortDescriptors(const QList<QV_SortDescriptor>& descriptors)
{
    tableViewSortDescriptorsDidChange(descriptors);
}

void QV_TrackController::headerClicked(int column)
{
    if (QV_TrackListModel::isSortableColumn(column))
        setSortDescriptors(_model.sortDescriptorsAfterClickOn(column));
}

void QV_TrackController::tableViewSortDescriptorsDidChange(const QList<QV_SortDescriptor>& descriptors)
{
    // An empty list of descriptors only clears the model's order; nothing is stored and the queue
    // is not touched.
    if (descriptors.isEmpty()) {
        _model.setSortDescriptors({});
        return;
    }
    _table.keepSelectionAcross([&] { _model.setSortDescriptors(descriptors); });
    // Every load sets the list's own stored order again; the store writes only a real change.
    if (_settings)
        _settings->setSortDescriptorForListID(descriptors.first(), _listID);
    // The queue follows the new order only if it was made from this very list. A shuffled queue is
    // left alone, as is one made from another list.
    if (_queue && _queue->queuedListID() == _listID && !_queue->isShuffling())
        _queue->setPlayQueueWithListID(content(), _listID);
    scrollToCurrentTrack();
}

// ---------------------------------------------------------------------------------------------
// The playing and settings marks

QString QV_TrackController::currentInode() const
{
    // No queue, no audio controller or no current track all give a null string, meaning that no
    // file is playing.
    QV_AudioController* audio = _queue ? _queue->audio() : nullptr;
    const QV_Track current = audio ? audio->currentTrack() : QV_Track();
    return current ? current->inode() : QString();
}

void QV_TrackController::updateIsPlaying()
{
    _model.markPlayingInode(currentInode());
}

void QV_TrackController::currentTrackChanged()
{
    updateIsPlaying();
    scrollToCurrentTrack();
}

void QV_TrackController::scrollToCurrentTrack()
{
    _table.scrollRowIntoMiddle(_model.playingRow());
}

void QV_TrackController::updateSongSettings()
{
    // The player has just written its record's "hasSettings"; every other record of its file shows
    // the mark too. The store posts before the player writes its record, so the store is asked.
    const QString playingInode = _settings ? currentInode() : QString();
    // The null test also guards _settings: without a store playingInode is null, so the right-hand
    // side is not evaluated.
    _model.markSettingsOfInode(playingInode, !playingInode.isNull() && _settings->hasSettingsForInode(playingInode));
}

// ---------------------------------------------------------------------------------------------
// Choosing a song

void QV_TrackController::playRecord(const QV_Track& track)
{
    if (_queue)
        _queue->playTrackFromList(track, content(), _listID);
}

void QV_TrackController::markHasSettings(const QV_Track& record) const
{
    record->setHasSettings(_settings && _settings->hasSettingsForInode(record->inode()));
}

// Plays a song whose list is not loaded yet, as a queue of one under a default list ID.
// queueListAroundPlayingSong() can put the whole list in its place later.
void QV_TrackController::playAheadOfListing(const QV_Track& record)
{
    markHasSettings(record); // the song's stored speed and pitch apply from its first sound
    if (_queue)
        _queue->playTrackFromList(record, {record}, QV_ListID());
}

void QV_TrackController::queueListAroundPlayingSong(const QV_Track& record)
{
    QV_AudioController* audio = _queue ? _queue->audio() : nullptr;
    // If another song has become current meanwhile, the queue is left as it is.
    if (audio && audio->currentTrack() == record)
        _queue->setPlayQueueWithListID(content(), _listID);
}

void QV_TrackController::trackSelectedForPlayback(QObject*)
{
    const QV_Track record = _model.recordAtRow(_table.selectedRow());
    // Where the selected row yields no record, nothing is played and the queue stays unchanged.
    if (record)
        playRecord(record);
}

// Picks a song without the user naming one: the selected row if there is one, else a random row
// when shuffling, else the first. With no rows on show the queue and the player are emptied
// instead.
void QV_TrackController::autoLoadTrack()
{
    const QList<QV_Track>& rows = arrangedObjects();
    if (rows.isEmpty()) {
        if (_queue) {
            _queue->setContent({});
            if (QV_AudioController* audio = _queue->audio())
                audio->emptyPlayer();
        }
        return;
    }
    int row = _table.selectedRow();
    // The remainder keeps the random number within the rows: 10 with 4 rows gives row 2. The
    // return above for an empty list also keeps this from dividing by zero.
    if (row < 0)
        row = (_queue && _queue->isShuffling()) ? int(_random() % quint32(rows.size())) : 0;
    playRecord(rows[row]);
}

void QV_TrackController::appDidLaunch()
{
    _table.scrollRowToVisible(0);
}
