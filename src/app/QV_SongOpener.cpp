#include "app/QV_SongOpener.h"

#include "ui/QV_AddRemoveButtons.h"
#include "app/QV_CommandLine.h"
#include "ui/QV_SegmentedControl.h"
#include "app/QV_SourceTabView.h"
#include "library/QV_FolderItem.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_TrackController.h"
#include "library/QV_TrackListBuilder.h"
#include "platform/workspace/QV_NativePath.h"

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>

#include <QTableView>
#include <QUrl>

#include <cstdlib>
#include <utility>

namespace {

// The local paths among a drag's addresses.
QStringList localPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // An address that is not a local file becomes an empty string and is skipped, so a drag of
        // web links alone gives an empty list, which eventFilter() leaves to the window.
        const QString path = url.isLocalFile() ? localPathForArgument(url.toString()) : QString();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// How the track list names a song of the folder: the folder resolved, the file's own name kept.
QV_NativePath listedPath(const QV_NativePath& song)
{
    char* real = realpath(song.parentPath().constData(), nullptr);
    if (!real)
        return song;
    const QV_NativePath folder{QByteArray(real)};
    free(real);
    return folder.childPath(song.fileName());
}

} // namespace

QV_SongOpener::QV_SongOpener(QV_SourceTabView* tabs, QV_FolderSourceController* folders, QV_TrackController* tracks,
                             QLineEdit* searchField, QObject* parent)
    : QObject(parent), _tabs(tabs), _folders(folders), _tracks(tracks), _searchField(searchField)
{
    if (_tracks)
        connect(_tracks, &QV_TrackController::listLoaded, this, &QV_SongOpener::listLoaded);
}

void QV_SongOpener::openPaths(const QStringList& paths)
{
    if (!_folders || !_tracks)
        return;
    for (const QString& text : paths) {
        // By its bytes, so that a name that is not UTF-8 opens too.
        const QV_NativePath path = QV_NativePath::fromStoredText(text).cleaned();
        if (!path.isAbsolute() || !path.exists())
            continue;
        const bool isFolder = path.isFolder();
        const QV_NativePath folder = isFolder ? path : path.parentPath();
        // A search would hide the song; the user asked for this song, so the whole folder shows.
        if (_searchField && !_searchField->text().isEmpty())
            _searchField->clear();
        // A song sounds first: showing its folder may add it to the user's folders and write
        // them down, and listing it opens every file in it.
        const QV_NativePath song = isFolder ? QV_NativePath() : listedPath(path);
        const QV_Track started = isFolder ? QV_Track() : playFromFile(song);
        if (_tabs && _tabs->tabSelector()->selectSegmentWithTag(QV_SourceTabView::FolderTab))
            _tabs->segmentedControlPressed();
        if (!_folders->showFolder(folder.storedText()) && !started)
            continue;
        finishWhenListed(song, started);
        return;
    }
}

// Built from the file as the listing builds it, so the song starts without waiting for the
// other files of the folder to be opened. When the track list shows the folder already, the
// song's row holds that record: it plays as a double-click on the row would play it.
QV_Track QV_SongOpener::playFromFile(const QV_NativePath& songPath)
{
    QV_Track record = listedRecord(songPath);
    if (!record)
        record = QV_TrackListBuilder::recordForFile(songPath);
    if (!record)
        return {}; // not a song the list will show: the folder is shown, nothing starts
    _tracks->playAheadOfListing(record);
    emit songStarted(record->fileURL()->toLocalFile());
    return record;
}

QV_Track QV_SongOpener::listedRecord(const QV_NativePath& songPath) const
{
    const QV_FolderItem* folder = _folders->selectedFolder();
    // Only a folder's listing: a playlist's records carry the library's tags, not the file's.
    if (!folder || _tracks->isLoading() || _tracks->listID() != folder->itemID())
        return {};
    // The listing names its songs by the same addresses (see listedPath).
    const std::optional<QUrl> address = songPath.fileURL();
    for (const QV_Track& record : _tracks->content()) {
        if (record->fileURL() != address)
            continue;
        // Another file put in its place since the listing is opened afresh.
        return record->inode() == QV_TrackListBuilder::inodeForPath(songPath) ? record : QV_Track();
    }
    return {};
}

void QV_SongOpener::finishWhenListed(const QV_NativePath& songPath, const QV_Track& started)
{
    _waitingSong = songPath;
    _startedRecord = started;
    _waiting = _tracks->isLoading();
    if (!_waiting)
        finishOpening();
}

void QV_SongOpener::listLoaded()
{
    if (!_waiting)
        return;
    _waiting = false;
    finishOpening();
}

void QV_SongOpener::finishOpening()
{
    const QV_Track started = std::exchange(_startedRecord, QV_Track());
    if (!started) {
        play(_waitingSong);
        return;
    }
    // A list that lacks the song (another list chosen meanwhile) leaves the queue as it is.
    const int row = rowOfSong(_waitingSong);
    if (row < 0)
        return;
    selectRow(row);
    _tracks->queueListAroundPlayingSong(started);
}

int QV_SongOpener::rowOfSong(const QV_NativePath& songPath) const
{
    const QList<QV_Track>& rows = _tracks->arrangedObjects();
    if (songPath.isEmpty())
        return rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < rows.size(); ++i) {
        const std::optional<QUrl> url = rows[i]->fileURL();
        if (url && QV_NativePath::fromFileURL(*url) == songPath)
            return i;
    }
    return -1;
}

void QV_SongOpener::selectRow(int row)
{
    QTableView* table = _tracks ? _tracks->trackTableView() : nullptr;
    if (row < 0 || !table || !table->selectionModel())
        return;
    table->selectionModel()->setCurrentIndex(_tracks->model()->index(row, QV_TrackListModel::TitleColumn),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QV_SongOpener::play(const QV_NativePath& songPath)
{
    const int row = rowOfSong(songPath);
    if (row < 0)
        return; // not a song the list shows (not audio): the folder is shown, nothing starts
    // Selected and started as a double-click on the row would.
    selectRow(row);
    _tracks->trackSelectedForPlayback();
    emit songStarted(_tracks->arrangedObjects()[row]->fileURL()->toLocalFile());
}

void QV_SongOpener::acceptDropsOn(QWidget* window)
{
    if (!window)
        return;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool QV_SongOpener::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (localPaths(drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = localPaths(drop->mimeData());
        if (paths.isEmpty())
            return false;
        // Reporting a copy keeps the file manager from treating the drop as a move and removing
        // its own files.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        openPaths(paths);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
