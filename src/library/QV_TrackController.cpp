/*
 * Loads lists of songs, sorts and filters them and serves them to the track table as its model. A
 * load, whether from a playlist (at once) or a folder (scanned on the pool), ends in finishLoad()
 * on the main thread. There _content receives the whole list; sorting reorders _content, and
 * deriveRows() then derives _rows, the filtered part that the table shows. The queue is given
 * _content, so a search does not shorten the list handed over for playback. Counters mark the
 * loads and the library reads, so that a result overtaken by a newer request is ignored when it
 * arrives.
 */
#include "library/QV_TrackController.h"

#include "audio/QV_AudioController.h"
#include "library/QV_SearchFolding.h"
#include "library/QV_TrackListBuilder.h"
#include "library/QV_TrackSorting.h"
#include "platform/audio/QV_ThreadPriority.h"
#include "platform/defaults/QV_IAppsDomain.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/threads/QV_BackgroundPool.h"
#include "queue/QV_QueueController.h"
#include "settings/QV_SettingsController.h"
#include "ui/QV_DisplayValues.h"
#include "ui/QV_TableHeaderCell.h"

#include <QApplication>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString ascendingMark = QStringLiteral("  \u25B2");
const QString descendingMark = QStringLiteral("  \u25BC");

bool isSortMarkChar(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x25B2) || c == QChar(0x25BC);
}

// Only the ends are trimmed: "File Name  ▲" becomes "File Name", its inner space kept.
QString strippedOfSortMarks(const QString& title)
{
    qsizetype begin = 0, end = title.size();
    while (begin < end && isSortMarkChar(title[begin]))
        ++begin;
    while (end > begin && isSortMarkChar(title[end - 1]))
        --end;
    return title.mid(begin, end - begin);
}

// A record plays when its file is the current track's file. Records whose file could not be
// read share the placeholder inode, which names no file: they never count as playing.
bool refersToPlayingFile(const QV_Track& record, const QString& playingInode)
{
    // With nothing playing the inode is null, so no record matches, not even one whose own inode
    // is null.
    return !playingInode.isNull() && playingInode != QV_TrackRecord::placeholderInode &&
           record->inode() == playingInode;
}

bool isSortableColumn(int column)
{
    // Takes the columns from title to length as one run, so the mark columns before it and the
    // file name after it are not sortable; a new column placed inside the run becomes sortable.
    return column >= QV_TrackController::TitleColumn && column <= QV_TrackController::LengthColumn;
}

} // namespace

QString QV_TrackController::columnIdentifier(int column)
{
    switch (column) {
    case PlayingColumn: return QVTrackKey::isPlaying;
    case SettingsColumn: return QVTrackKey::hasSettings;
    case TitleColumn: return QVTrackKey::title;
    case ArtistColumn: return QVTrackKey::artist;
    case AlbumColumn: return QVTrackKey::album;
    case LengthColumn: return QVTrackKey::durationSeconds;
    case FileNameColumn: return QStringLiteral("fileName");
    default: return QString();
    }
}

int QV_TrackController::columnWithIdentifier(const QString& key)
{
    for (int column = 0; column < ColumnCount; ++column)
        if (columnIdentifier(column) == key)
            return column;
    return -1;
}

// The header titles are indexed by column number, so their order has to follow the column
// enumeration; the two mark columns have empty titles.
QV_TrackController::QV_TrackController(QObject* parent)
    : QAbstractTableModel(parent),
      _headerTitles({QString(), QString(), tr("Title"), tr("Artist"), tr("Album"), tr("Time"), tr("File Name")}),
      _random([] { return QRandomGenerator::global()->generate(); }),
      _folderScanner([](const QUrl& folder, const std::atomic<bool>& cancelled) {
          return QV_TrackListBuilder::recordsForFolder(folder, 0, &cancelled);
      })
{
}

QV_TrackController::~QV_TrackController()
{
    // A scan still running stops at its next file; its watcher goes with this object, so its
    // result reaches nothing.
    if (_scanCancelled)
        _scanCancelled->store(true);
    // Override cursors are stacked for the whole application: one left behind would keep the busy
    // pointer after this object is gone.
    if (_busy)
        QGuiApplication::restoreOverrideCursor();
}

void QV_TrackController::setup()
{
    QV_NotificationCenter& center = QV_NotificationCenter::defaultCenter();
    center.addObserver(this, QVApplicationDidFinishLaunching, [this] { appDidLaunch(); });
    _listID = QV_ListID();
    _sortDescriptors.clear();
}

// ---------------------------------------------------------------------------------------------
// The library

namespace {
QString libraryPathInDomain()
{
    return QV_iTunesLibraryReading::libraryPath(
        QV_UserDefaults::standardUserDefaults().persistentDomainForName(QVIAppsDomainName));
}
} // namespace

// Uses the background read if one is pending, then the reading already kept, and only then the
// disk. result() waits for a read still running. A failed reading is kept as well, so a missing
// library is not looked for again until forgetiTunesLibrary() clears the flag.
const QV_iTunesLibraryReading& QV_TrackController::iTunesLibraryReading()
{
    if (_pendingLibrary.isValid()) {
        _iTunesLibrary = _pendingLibrary.result();
        _pendingLibrary = {};
        _iTunesLibraryLookedFor = true;
    }
    if (!_iTunesLibraryLookedFor) {
        _iTunesLibrary = QV_iTunesLibraryReading::read(libraryPathInDomain());
        _iTunesLibraryLookedFor = true;
    }
    return _iTunesLibrary;
}

std::shared_ptr<const QV_iTunesLibrary> QV_TrackController::iTunesLibraryDictionary()
{
    return iTunesLibraryReading().library;
}

void QV_TrackController::readiTunesLibraryInBackground()
{
    // Raises the generation, which is captured below: after this call it may be 5, and a library
    // chosen during the read makes it 6, so the finished read compares 5 with 6 and stays silent.
    forgetiTunesLibrary();
    // The domain is a small file read here; the library itself is read on the pool.
    const QString path = libraryPathInDomain();
    _pendingLibrary = QtConcurrent::run(qvBackgroundPool(), [path] { return QV_iTunesLibraryReading::read(path); });
    auto* watcher = new QFutureWatcher<QV_iTunesLibraryReading>(this);
    const quint64 generation = _iTunesLibraryGeneration;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A library chosen or forgotten meanwhile replaced this read: it is no longer news.
        if (generation != _iTunesLibraryGeneration)
            return;
        // Takes the result in before the signal, so receivers find it in place; if someone asked
        // earlier it is already there, and the signal still goes out.
        iTunesLibraryReading();
        emit iTunesLibraryRead();
    });
    watcher->setFuture(_pendingLibrary);
}

void QV_TrackController::useiTunesLibraryReading(QV_iTunesLibraryReading reading)
{
    // Silences the watcher of a read still running; clearing the pending future as well keeps its
    // result from replacing this one.
    ++_iTunesLibraryGeneration;
    _pendingLibrary = {};
    _iTunesLibrary = std::move(reading);
    _iTunesLibraryLookedFor = true;
}

void QV_TrackController::forgetiTunesLibrary()
{
    ++_iTunesLibraryGeneration;
    _pendingLibrary = {};
    _iTunesLibrary = {};
    _iTunesLibraryLookedFor = false;
}

// ---------------------------------------------------------------------------------------------
// Building lists

void QV_TrackController::getTracksForiTunesPlaylistArrayPlaylistID(
    const QV_PlaylistItemArray& playlistArray, const QV_ListID& playlistID)
{
    // The playlist the user chose now wins over a folder scan still running.
    dropPendingScan();
    // A playlist loads at once, yet the number still rises, so that a scanFinished() call from an
    // older scan does not match.
    ++_loadGeneration;
    setTableEnabled(false);
    QList<QV_Track> result;
    if (const auto library = iTunesLibraryDictionary())
        result = QV_TrackListBuilder::recordsForPlaylist(*library, playlistArray);
    finishLoad(std::move(result), playlistID);
}

// Starts a scan and returns; the old list stays in the table, disabled, until scanFinished()
// brings the new one. A second call replaces the first, and setBusy(true) then changes nothing, so
// the busy cursor is still pushed only once.
void QV_TrackController::scanForAudioFilesStartingAtURLFolderID(const QUrl& url,
                                                                const QV_ListID& folderID)
{
    dropPendingScan();
    const quint64 generation = ++_loadGeneration;
    setTableEnabled(false);
    setBusy(true);

    // Shared between this object and the task: whichever lets go last frees it, so a dropped scan
    // can still read its flag.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* watcher = new QFutureWatcher<QList<QV_Track>>(this);
    _scanWatcher = watcher;
    _scanCancelled = cancelled;
    _scanListID = folderID;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, generation] { scanFinished(generation); });
    // The task holds only copies: it may outlive this controller.
    watcher->setFuture(QtConcurrent::run(qvBackgroundPool(), [scan = _folderScanner, url, cancelled] {
        qvLowerCurrentThreadPriority(); // a scan is background work: playback comes first
        return scan(url, *cancelled);
    }));
}

// Blocks until the scan is done and takes its result here, without waiting for the event loop to
// deliver finished(); scanFinished() breaks that connection, so the result is not taken twice.
void QV_TrackController::waitForPendingLoad()
{
    if (!_scanWatcher)
        return;
    _scanWatcher->waitForFinished();
    scanFinished(_loadGeneration);
}

void QV_TrackController::scanFinished(quint64 generation)
{
    if (generation != _loadGeneration || !_scanWatcher)
        return; // a later load took over, or the result was already taken
    QFutureWatcher<QList<QV_Track>>* watcher = _scanWatcher;
    QList<QV_Track> result = watcher->future().result();
    const QV_ListID listID = _scanListID;
    // The watcher and its fields are let go before finishLoad(), whose signals may lead a receiver
    // to start another load; that load must find no pending scan.
    watcher->disconnect(this);
    watcher->deleteLater();
    _scanWatcher = nullptr;
    _scanCancelled.reset();
    finishLoad(std::move(result), listID);
}

// The flag only asks the task to stop; nothing waits for it here, and its late result has no
// receiver. The busy state stays on, to be ended by the load that follows.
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
    if (busy == _busy)
        return;
    _busy = busy;
    // The table is disabled while busy, and a disabled widget shows no cursor of its own: the
    // busy cursor (the pointer with a small clock, "still usable") is the application's.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    showTrackCount();
    emit loadingChanged(busy);
}

void QV_TrackController::finishLoad(QList<QV_Track> result, const QV_ListID& listID)
{
    // The marks the builders leave to the main thread.
    const QString playingInode = currentInode();
    for (const QV_Track& record : result) {
        record->setIsPlaying(refersToPlayingFile(record, playingInode));
        record->setHasSettings(_settings && _settings->hasSettingsForInode(record->inode()));
    }

    beginResetModel();
    _content = std::move(result);
    // The cache is keyed by record address; a new record may sit where a freed one was and would
    // otherwise get its texts.
    _foldedFields.clear();
    deriveRows();
    endResetModel();
    scrollRowToVisible(0);
    deselectAll();

    // Set before the sort, which looks up the stored order and compares the queue under _listID;
    // with the previous list's ID this order would be filed under the wrong list.
    _listID = listID;
    const QV_SortDescriptor stored =
        _settings ? _settings->sortDescriptorForListID(listID) : QV_SortDescriptor::defaultSort();
    // One descriptor is stored for a list, so secondary keys gathered by header clicks end with a
    // new load.
    setSortDescriptors({stored});
    setBusy(false);
    // Counts the rows shown, which a search text kept from the last list may already have reduced.
    setTrackCount(quint64(_rows.size()));
    setTableEnabled(true);
    emit listLoaded();
}

// ---------------------------------------------------------------------------------------------
// Filter and rows

const QV_TrackController::FoldedFields& QV_TrackController::foldedFields(const QV_Track& record)
{
    // Folded at the first search that needs it and then kept, so further typing on the same list
    // folds just the search text.
    auto it = _foldedFields.find(record.get());
    if (it == _foldedFields.end())
        it = _foldedFields.emplace(record.get(), FoldedFields{qvFoldedForSearch(record->title()),
                                                              qvFoldedForSearch(record->artist()),
                                                              qvFoldedForSearch(record->album())})
                 .first;
    return it->second;
}

// Rebuilds _rows from _content and tells no one, so it has to run inside a model reset. The search
// text must occur whole in one field: with title "Blue" and artist "Ann", "ANN" folds to "ann" and
// matches, while "ann blue" does not.
void QV_TrackController::deriveRows()
{
    if (_filterText.isEmpty()) {
        _rows = _content;
        return;
    }
    const QString needle = qvFoldedForSearch(_filterText);
    QList<QV_Track> rows;
    for (const QV_Track& record : _content) {
        const FoldedFields& f = foldedFields(record);
        if (f.title.contains(needle) || f.artist.contains(needle) || f.album.contains(needle))
            rows.append(record);
    }
    _rows = std::move(rows);
}

void QV_TrackController::searchTextEntered(const QString& text)
{
    rearrangeKeepingSelection([&] {
        _filterText = text;
        deriveRows();
    });
    setTrackCount(quint64(_rows.size()));
    scrollRowToVisible(0);
    // updateIsPlaying() marks the shown rows only, so a song hidden by the search when the track
    // changed comes back with an old mark until this call.
    updateIsPlaying();
}

QV_Track QV_TrackController::recordAtRow(int row) const
{
    // A null record stands for no row, which lets callers pass the -1 of selectedRow() unchecked.
    return row >= 0 && row < _rows.size() ? _rows[row] : QV_Track();
}

void QV_TrackController::setTrackCount(quint64 count)
{
    _trackCount = count;
    showTrackCount();
}

void QV_TrackController::showTrackCount()
{
    if (!_trackCountField)
        return;
    _trackCountField->setText(_busy ? tr("Scanning\u2026")
                                    : QV_DisplayValues::trackCountText(QVariant::fromValue(_trackCount)));
}

// ---------------------------------------------------------------------------------------------
// Sorting

void QV_TrackController::setSortDescriptors(const QList<QV_SortDescriptor>& descriptors)
{
    _sortDescriptors = descriptors;
    tableViewSortDescriptorsDidChange();
}

// A click on the primary column turns its direction; another column becomes primary, ascending,
// and the older keys stay behind it. From [title down, artist up] a click on artist gives [artist
// up, title down]; a second one gives [artist down, title down].
void QV_TrackController::headerClicked(int column)
{
    if (!isSortableColumn(column))
        return;
    const QString key = columnIdentifier(column);
    QList<QV_SortDescriptor> list = _sortDescriptors;
    if (!list.isEmpty() && list.first().key == key) {
        list.first().ascending = !list.first().ascending;
    } else {
        list.removeIf([&](const QV_SortDescriptor& d) { return d.key == key; });
        list.prepend(QV_SortDescriptor{key, true});
    }
    setSortDescriptors(list);
}

void QV_TrackController::tableViewSortDescriptorsDidChange()
{
    if (_sortDescriptors.isEmpty())
        return;
    rearrangeKeepingSelection([&] {
        // Sorts the whole list, not just the rows, so the order still holds when the search text
        // is cleared.
        qvSortTracks(_content, _sortDescriptors);
        deriveRows();
    });

    const QV_SortDescriptor& primary = _sortDescriptors.first();
    // Every load sets the list's own stored order again; only a real change is written.
    if (_settings && _settings->sortDescriptorForListID(_listID) != primary)
        _settings->setSortDescriptorForListID(primary, _listID);
    markHeader(primary);

    // A queue made from this list follows its new order; one from another list is left alone, and
    // so is a shuffled one.
    if (_queue && _queue->queuedListID() == _listID && !_queue->isShuffling())
        _queue->setPlayQueueWithListID(_content, _listID);
    scrollToCurrentTrack();
}

void QV_TrackController::markHeader(const QV_SortDescriptor& primary)
{
    // A sort no column shows (the list's own "order") highlights none: the rows are in list order.
    const int column = columnWithIdentifier(primary.key);
    if (column < 0 || !isSortableColumn(column)) {
        _highlightedColumn = -1;
        emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
        return;
    }
    // The old mark is cut off first, or a second click would show both: "Title  ▲" turns into
    // "Title" and then "Title  ▼".
    _headerTitles[column] =
        strippedOfSortMarks(_headerTitles[column]) + (primary.ascending ? ascendingMark : descendingMark);
    _highlightedColumn = column;
    // The whole header is announced, because the column sorted before loses its mark as well.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// ---------------------------------------------------------------------------------------------
// The playing mark

QV_Track QV_TrackController::currentTrack() const
{
    QV_AudioController* audio = _queue ? _queue->audio() : nullptr;
    return audio ? audio->currentTrack() : QV_Track();
}

QString QV_TrackController::currentInode() const
{
    const QV_Track current = currentTrack();
    return current ? current->inode() : QString();
}

void QV_TrackController::updateIsPlaying()
{
    const QString playingInode = currentInode();
    for (const QV_Track& record : _rows)
        record->setIsPlaying(refersToPlayingFile(record, playingInode));
    if (!_rows.isEmpty())
        emit dataChanged(index(0, PlayingColumn), index(int(_rows.size()) - 1, PlayingColumn));
}

void QV_TrackController::currentTrackChanged()
{
    updateIsPlaying();
    scrollToCurrentTrack();
}

// Leaves the table still when the first playing row is in view; otherwise it scrolls to a row half
// a page beyond it, so that the song lands near the middle. With rows 10 to 29 in view and 100
// rows, half is 10: row 50 asks for row 60, while row 5 asks for -5, held at 0.
void QV_TrackController::scrollToCurrentTrack()
{
    qsizetype playing = -1;
    for (qsizetype row = 0; row < _rows.size(); ++row) {
        if (_rows[row]->isPlaying()) {
            playing = row;
            break;
        }
    }
    if (playing < 0 || !_trackTableView)
        return;
    QTableView* table = _trackTableView;
    const int first = std::max(0, table->rowAt(0));
    int last = table->rowAt(table->viewport()->height() - 1);
    // rowAt() gives -1 below the last row, which means that the list ends inside the viewport.
    if (last < 0)
        last = int(_rows.size()) - 1;
    const qsizetype visibleCount = last - first + 1;
    if (playing >= first && playing < first + visibleCount)
        return;
    const qsizetype half = visibleCount / 2;
    const qsizetype target = playing < first ? std::max<qsizetype>(0, playing - half)
                                             : std::min<qsizetype>(_rows.size() - 1, playing + half);
    scrollRowToVisible(int(target));
}

// ---------------------------------------------------------------------------------------------
// Choosing a song

void QV_TrackController::playRecord(const QV_Track& track)
{
    if (!_queue)
        return;
    _queue->playTrackFromList(track, _content, _listID);
}

void QV_TrackController::trackSelectedForPlayback(QObject*)
{
    const int row = selectedRow();
    if (row < 0)
        return;
    playRecord(_rows[row]);
}

void QV_TrackController::autoLoadTrack()
{
    if (_rows.isEmpty()) {
        if (_queue) {
            // With no rows to choose from, the queue and the player are emptied, so that no song
            // of an earlier list stays loaded.
            _queue->setContent({});
            if (QV_AudioController* audio = _queue->audio())
                audio->emptyPlayer();
        }
        return;
    }
    int row = selectedRow();
    // A selected song comes first; without one, shuffling picks at random (23 drawn with 10 rows
    // gives row 3), and otherwise the top row is taken. The rows are not empty here, so the
    // remainder is defined.
    if (row < 0)
        row = (_queue && _queue->isShuffling()) ? int(_random() % quint32(_rows.size())) : 0;
    playRecord(_rows[row]);
}

void QV_TrackController::updateSongSettings()
{
    // The player has just written its record's "hasSettings". The list may hold other records of
    // that file: the same song listed twice, or the records of a list rebuilt since the song
    // started. The settings are keyed by the file, so each of them shows the mark too.
    // The store posts before the player writes its record, so the store is asked.
    const QString playingInode = currentInode();
    if (_settings && !playingInode.isNull()) {
        const bool hasSettings = _settings->hasSettingsForInode(playingInode);
        // Goes through _content rather than _rows, so records hidden by the search have the right
        // mark when they return.
        for (const QV_Track& record : _content)
            if (refersToPlayingFile(record, playingInode))
                record->setHasSettings(hasSettings);
    }
    if (!_rows.isEmpty())
        emit dataChanged(index(0, SettingsColumn), index(int(_rows.size()) - 1, SettingsColumn));
}

void QV_TrackController::appDidLaunch()
{
    scrollRowToVisible(0);
}

// ---------------------------------------------------------------------------------------------
// The table

// Re-deriving the rows (a sort, a search) keeps the selected song selected where it is still
// shown, as a list controller keeps its selected objects.
void QV_TrackController::rearrangeKeepingSelection(const std::function<void()>& rearrange)
{
    // The record is kept, not its row number, since the reset clears the view's selection and the
    // rows move: a song at row 7 may be found again at row 2. One that the search hides is not
    // selected again when it returns.
    const QV_Track selected = recordAtRow(selectedRow());
    beginResetModel();
    rearrange();
    endResetModel();
    if (!selected || !_trackTableView)
        return;
    const qsizetype row = _rows.indexOf(selected);
    if (row >= 0)
        _trackTableView->selectRow(int(row));
}

QTableView* QV_TrackController::trackTableView() const
{
    return _trackTableView;
}

void QV_TrackController::setTrackTableView(QTableView* table)
{
    if (_trackTableView)
        _trackTableView->removeEventFilter(this);
    _trackTableView = table;
    if (!table)
        return;
    // The model comes first: the header has no sections to size until the table has its columns.
    table->setModel(this);
    // The table's own sorting stays off; a click on the header goes to headerClicked() instead.
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setHighlightSections(false);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &QV_TrackController::headerClicked);
    connect(table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { trackSelectedForPlayback(); });
    table->installEventFilter(this);
    // Narrow mark columns, a length column that fits "999:59", the texts sharing the rest; the
    // window layout may set its own widths afterwards.
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column : {PlayingColumn, SettingsColumn}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 24);
    }
    header->resizeSection(LengthColumn, 60);
    for (int column : {TitleColumn, ArtistColumn, AlbumColumn, FileNameColumn})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    header->setSectionHidden(FileNameColumn, true);
}

bool QV_TrackController::eventFilter(QObject* watched, QEvent* event)
{
    // The event type first: the table also sends events while it is being destroyed, when it
    // must not be looked at as a table any more.
    if (event->type() != QEvent::KeyPress || watched != _trackTableView)
        return QAbstractTableModel::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        trackSelectedForPlayback();
        return true;
    }
    // Typing in the table never jumps to a row: printable keys go on to the window (the
    // transport's keys) as if the table did not take them.
    const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Shift is not among the excluded modifiers, so a capital "A" goes to the window while Ctrl+A
    // stays with the table.
    if (printable) {
        if (QWidget* parent = _trackTableView->parentWidget())
            QCoreApplication::sendEvent(parent, event);
        return true;
    }
    // Arrow and page keys carry no text and are left to the table.
    return false;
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

void QV_TrackController::setTableEnabled(bool enabled)
{
    if (!_trackTableView)
        return;
    // Disabling moves the keyboard focus away; give it back when the build is done, unless the
    // user has put it somewhere else meanwhile (the window stays usable during a scan).
    if (!enabled) {
        if (_trackTableView->testAttribute(Qt::WA_ForceDisabled))
            return; // a load that replaces another: the focus was noted by the first
        // Asked before the table is disabled, since disabling takes the focus; the widget that has
        // it then is noted afterwards.
        _tableHadFocus = _trackTableView->hasFocus();
        _trackTableView->setEnabled(false);
        _focusTakenBy = QApplication::focusWidget();
        return;
    }
    _trackTableView->setEnabled(true);
    // The focus goes back only if it is still where disabling left it. If the user clicked into
    // the search field meanwhile, the two differ and the field keeps it.
    if (_tableHadFocus && QApplication::focusWidget() == _focusTakenBy)
        _trackTableView->setFocus(Qt::OtherFocusReason);
    _tableHadFocus = false;
    _focusTakenBy = nullptr;
}

void QV_TrackController::scrollRowToVisible(int row)
{
    if (_trackTableView && row >= 0 && row < _rows.size())
        _trackTableView->scrollTo(index(row, 0), QAbstractItemView::EnsureVisible);
}

int QV_TrackController::selectedRow() const
{
    if (!_trackTableView || !_trackTableView->selectionModel())
        return -1;
    const QModelIndexList selected = _trackTableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return -1;
    const int row = selected.last().row();
    // A row beyond the list counts as no selection, so callers may index _rows with a result that
    // is not negative.
    return row < _rows.size() ? row : -1;
}

void QV_TrackController::deselectAll()
{
    if (_trackTableView && _trackTableView->selectionModel())
        _trackTableView->selectionModel()->clearSelection();
}

// ---------------------------------------------------------------------------------------------
// Table model

int QV_TrackController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

int QV_TrackController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QV_TrackController::data(const QModelIndex& index, int role) const
{
    const QV_Track record = recordAtRow(index.row());
    if (!record)
        return {};
    switch (index.column()) {
    case PlayingColumn:
        if (role == Qt::DecorationRole)
            return QV_DisplayValues::icon(QV_DisplayValues::playingImageName(record->value(QVTrackKey::isPlaying)));
        break;
    case SettingsColumn:
        if (role == Qt::DecorationRole)
            return QV_DisplayValues::icon(QV_DisplayValues::settingsImageName(record->value(QVTrackKey::hasSettings)));
        break;
    case TitleColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return record->title();
        break;
    case ArtistColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return record->artist();
        break;
    case AlbumColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return record->album();
        break;
    case LengthColumn:
        if (role == Qt::DisplayRole)
            return QV_DisplayValues::lengthText(record->value(QVTrackKey::durationSeconds));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case FileNameColumn:
        // The cell shows the file's name and the tooltip its whole path; a record without a file
        // URL shows neither.
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && record->fileURL())
            return role == Qt::DisplayRole ? record->fileURL()->fileName() : record->fileURL()->toLocalFile();
        break;
    default:
        break;
    }
    return {};
}

QVariant QV_TrackController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // Only the sorted column shows its mark; others show their plain titles.
        const QString& title = _headerTitles[section];
        return section == _highlightedColumn ? title : strippedOfSortMarks(title);
    }
    if (role == QV_TableHeaderCell::HighlightedRole)
        return section == _highlightedColumn;
    if (role == Qt::UserRole)
        return columnIdentifier(section);
    return {};
}

bool QV_TrackController::setHeaderData(int section, Qt::Orientation orientation,
                                       const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Marks at the ends of the given title show only while this column is the sorted one, as
    // headerData() strips them from the others.
    _headerTitles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags QV_TrackController::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
