/*
 * Turns the playlists of the iTunes library into a tree of nodes and serves it to the outline as a
 * one-column item model. setup() either builds the tree at once or waits for libraryRead, and
 * buildTree() replaces all nodes inside a model reset because the indexes carry raw node pointers.
 * A selection change stores the playlist's ID, announces it and hands the songs to the track
 * controller. restoreSelection() runs the other way, from the stored ID to a node and then to a
 * selected row. Choosing another library ends in the same build and restore, so setTracks() and
 * setPlaylistOutlineView() need to come before either has its full effect.
 */
#include "library/QV_PlaylistSourceController.h"

#include "library/QV_TrackController.h"
#include "platform/defaults/QV_IAppsDomain.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

QV_PlaylistSourceController::QV_PlaylistSourceController(QObject* parent)
    : QAbstractItemModel(parent), _noLibraryMessage(QV_iTunesLibraryReading().message())
{
}

QV_PlaylistSourceController::~QV_PlaylistSourceController() = default;

// ---------------------------------------------------------------------------------------------
// The tree

// The user chose a folder: a playlist selection still waiting for the library is dropped.
void QV_PlaylistSourceController::deselectAll()
{
    _restoreWhenLibraryIsIn = false;
    // The empty selection this leaves is ignored by outlineViewSelectionDidChange(), so the stored
    // playlist ID survives and can be restored later.
    if (_playlistOutlineView && _playlistOutlineView->selectionModel())
        _playlistOutlineView->selectionModel()->clearSelection();
}

void QV_PlaylistSourceController::setup()
{
    if (_tracks && _tracks->iTunesLibrary().isReading()) {
        // The tree is built when the library is in; until then the outline says it is coming.
        _waitingForLibrary = true;
        // The unique connection keeps a second setup() during the same reading from making
        // libraryIsIn() run twice for one signal.
        connect(&_tracks->iTunesLibrary(), &QV_iTunesLibraryLoader::libraryRead, this,
                &QV_PlaylistSourceController::libraryIsIn, Qt::UniqueConnection);
        updateNoLibraryHint();
        return;
    }
    buildTree();
}

void QV_PlaylistSourceController::libraryIsIn()
{
    // useLibraryAtPath() clears the flag when a library is chosen during the reading; the signal
    // that arrives afterwards must not build the tree or move the selection again.
    if (!_waitingForLibrary)
        return;
    // Cleared before the build: the model reset refreshes the hint, which would otherwise still
    // say that the library is being read, and restoreSelection() would put itself off again.
    _waitingForLibrary = false;
    buildTree();
    // The selection asked for at start-up is restored now, unless the user has gone to the
    // folders meanwhile (the playlist tab no longer showing).
    const bool restore = _restoreWhenLibraryIsIn && _playlistOutlineView &&
                         _playlistOutlineView->isVisibleTo(_playlistOutlineView->window());
    _restoreWhenLibraryIsIn = false;
    if (restore) {
        // Selecting a row emits playlistSelected() before restoreSelection() returns, so a
        // directly connected receiver can ask isRestoringLate() to tell this selection from one
        // made by the user.
        _restoringLate = true;
        restoreSelection();
        _restoringLate = false;
    }
}

void QV_PlaylistSourceController::buildTree()
{
    // The reset has to begin before the nodes are destroyed, since the indexes held by the view
    // point straight at them.
    beginResetModel();
    _rootItemArray.clear();
    const QV_iTunesLibraryReading reading = _tracks ? _tracks->iTunesLibrary().reading() : QV_iTunesLibraryReading();
    const auto library = reading.library;
    // The found flag and the message must be set before endResetModel(), because modelReset makes
    // updateNoLibraryHint() read both.
    _libraryFound = library != nullptr;
    _noLibraryMessage = reading.message();
    if (library)
        for (const auto& playlist : library->playlists())
            addPlaylist(playlist);
    endResetModel();
}

// Adds one playlist in library order, or leaves it out. A missing visible or distinguishedKind
// value does not exclude it; only an explicit false, or a kind other than 4, does. When a folder
// is left out its whole subtree goes too, as each descendant then fails to find its parent in the
// tree.
void QV_PlaylistSourceController::addPlaylist(const std::shared_ptr<const QV_iTunesPlaylist>& playlist)
{
    if (playlist->visible.has_value() && !*playlist->visible)
        return;
    if (playlist->distinguishedKind.has_value() && *playlist->distinguishedKind != 4)
        return;
    if (!playlist->parentPersistentID.isNull()) {
        // A playlist whose folder is missing, skipped or later in the list is left out.
        if (QV_PlaylistItem* parent =
                playlistItemMatchingPersistentIDInArray(playlist->parentPersistentID, _rootItemArray))
            parent->addChild(std::make_unique<QV_PlaylistItem>(playlist, parent));
        return;
    }
    auto item = std::make_unique<QV_PlaylistItem>(playlist, nullptr);
    // Taken before the push, so the first root gets 0 and the next 1. indexForItem() uses this
    // number as the row, so it must stay equal to the position in the array.
    item->setIndexInParent(qsizetype(_rootItemArray.size()));
    _rootItemArray.push_back(std::move(item));
}

QV_PlaylistItem* QV_PlaylistSourceController::playlistItemMatchingPersistentIDInArray(
    const QString& persistentID, const std::vector<std::unique_ptr<QV_PlaylistItem>>& array)
{
    // Each node is tested before its children, and its children before its next sibling: with
    // roots A (holding A1) and B the order is A, A1, B. On duplicate IDs the first in that order
    // wins.
    for (const auto& item : array) {
        // An absent ID matches nothing, not even an empty search text.
        if (!item->itemID().isNull() && item->itemID() == persistentID)
            return item.get();
        if (item->numberOfChildren() > 0)
            if (QV_PlaylistItem* found =
                    playlistItemMatchingPersistentIDInArray(persistentID, item->children()))
                return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Selection

QTreeView* QV_PlaylistSourceController::playlistOutlineView() const
{
    return _playlistOutlineView;
}

void QV_PlaylistSourceController::setPlaylistOutlineView(QTreeView* view)
{
    _playlistOutlineView = view;
    if (!view)
        return;
    view->setModel(this);
    view->setHeaderHidden(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });

    // The viewport owns the label and deletes it with itself; the guarded pointer then turns null,
    // which updateNoLibraryHint() checks for.
    _noLibraryHint = new QLabel(view->viewport());
    _noLibraryHint->setObjectName(QStringLiteral("noLibraryHint"));
    _noLibraryHint->setAlignment(Qt::AlignCenter);
    _noLibraryHint->setWordWrap(true);
    // The list's own text colour: a placeholder grey is too faint for a hint this long.
    _noLibraryHint->setForegroundRole(QPalette::Text);
    _noLibraryHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No layout manages the label, so eventFilter() watches the viewport's resizes to fit it
    // again.
    view->viewport()->installEventFilter(this);
    connect(this, &QAbstractItemModel::modelReset, this, &QV_PlaylistSourceController::updateNoLibraryHint);
    updateNoLibraryHint();
}

void QV_PlaylistSourceController::updateNoLibraryHint()
{
    if (!_noLibraryHint || !_playlistOutlineView)
        return;
    // A library that was found but yields no rows is not a missing one, so the outline then stays
    // empty without a hint.
    const bool noLibrary = _rootItemArray.empty() && !_libraryFound;
    if (_waitingForLibrary)
        _noLibraryHint->setText(tr("Reading the iTunes library\u2026"));
    else if (noLibrary)
        _noLibraryHint->setText(
            // The first start on a desktop without an iTunes library: both ways to songs are named.
            _noLibraryMessage + tr("\nChoose one with \u201cChoose iTunes Library\u2026\u201d in the Quaverly menu, "
                                   "or add a folder of songs with the + button of the Folders tab."));
    // Leaves a margin of 8 on each side: a viewport of 400 by 300 gives a label of 384 by 284
    // placed at (8, 8).
    _noLibraryHint->setGeometry(_playlistOutlineView->viewport()->rect().adjusted(8, 8, -8, -8));
    _noLibraryHint->setVisible(noLibrary || _waitingForLibrary);
}

bool QV_PlaylistSourceController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; it still goes on to the base class, so the viewport handles its
    // own resize as usual.
    if (event->type() == QEvent::Resize && _playlistOutlineView && watched == _playlistOutlineView->viewport())
        updateNoLibraryHint();
    return QAbstractItemModel::eventFilter(watched, event);
}

void QV_PlaylistSourceController::outlineViewSelectionDidChange()
{
    if (!_playlistOutlineView || !_playlistOutlineView->selectionModel())
        return;
    const QModelIndexList selected = _playlistOutlineView->selectionModel()->selectedRows();
    // Clearing the selection neither forgets the stored playlist nor empties the track list.
    if (selected.isEmpty())
        return;
    const QV_PlaylistItem* item = itemForIndex(selected.first());
    if (!item)
        return;
    QV_UserDefaults::standardUserDefaults().setObjectForKey(item->itemID(), QVPlaylistDefaultsKey);
    emit playlistSelected();
    // This drops a folder scan still running and fills the track list before it returns.
    if (_tracks)
        _tracks->getTracksForiTunesPlaylistArrayPlaylistID(item->playlistDictionary().items,
                                                           item->itemID());
}

void QV_PlaylistSourceController::restoreSelection()
{
    // The tree has no nodes to search yet, so only the wish is noted; libraryIsIn() carries it
    // out, unless deselectAll() withdraws it first.
    if (_waitingForLibrary) {
        _restoreWhenLibraryIsIn = true;
        return;
    }
    const QString remembered =
        QV_UserDefaults::standardUserDefaults().stringForKey(QVPlaylistDefaultsKey);
    const QV_PlaylistItem* item = remembered.isEmpty()
                                      ? nullptr
                                      : playlistItemMatchingPersistentIDInArray(remembered, _rootItemArray);
    // Reached when nothing is remembered or the ID is not in this tree. Selecting the first row
    // stores that row's ID, which replaces the one not found.
    if (!item) {
        if (!_rootItemArray.empty())
            selectItem(_rootItemArray.front().get());
        return;
    }
    if (_playlistOutlineView) {
        std::vector<const QV_PlaylistItem*> ancestors;
        // Walks up from the item but inserts at the front, so the outermost folder comes first:
        // for an item in B inside A the list becomes B, then A, B. Folders are then expanded from
        // the outside in.
        for (const QV_PlaylistItem* p = item->parent(); p; p = p->parent())
            ancestors.insert(ancestors.begin(), p);
        for (const QV_PlaylistItem* ancestor : ancestors)
            _playlistOutlineView->expand(indexForItem(ancestor));
    }
    selectItem(item);
    if (_playlistOutlineView)
        _playlistOutlineView->scrollTo(indexForItem(item));
}

// Selects the item's row alone; the selection change loads its songs.
void QV_PlaylistSourceController::selectItem(const QV_PlaylistItem* item)
{
    if (!_playlistOutlineView || !_playlistOutlineView->selectionModel())
        return;
    const QModelIndex index = indexForItem(item);
    QItemSelectionModel* selection = _playlistOutlineView->selectionModel();
    if (selection->isRowSelected(index.row(), index.parent()) && selection->selectedRows().size() == 1) {
        // Already selected: the view sends no change, so load it as a change would.
        outlineViewSelectionDidChange();
        return;
    }
    // Moves the current index together with the selection, so keyboard navigation continues from
    // this row.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------------------------------------
// Choosing another library

QAction* QV_PlaylistSourceController::chooseLibraryAction()
{
    // Made on first request and owned by this object; later calls return the same action, so its
    // signal is connected once.
    if (!_chooseLibraryAction) {
        _chooseLibraryAction = new QAction(tr("Choose iTunes Library\u2026"), this);
        connect(_chooseLibraryAction, &QAction::triggered, this,
                &QV_PlaylistSourceController::chooseLibraryPressed);
    }
    return _chooseLibraryAction;
}

void QV_PlaylistSourceController::chooseLibraryPressed()
{
    QWidget* parentWidget = _playlistOutlineView ? _playlistOutlineView->window() : nullptr;
    const QString path = QFileDialog::getOpenFileName(
        parentWidget, tr("Choose iTunes Library"), QDir::homePath() + QStringLiteral("/Music"),
        tr("iTunes library (*.xml);;All files (*)"));
    // A cancelled dialog gives an empty path, which is no error and is not reported.
    if (path.isEmpty())
        return;
    QString problem;
    if (!useLibraryAtPath(path, &problem))
        emit libraryRejected(tr("\u201c%1\u201d is not an iTunes library that Quaverly can read: %2.")
                                 .arg(QFileInfo(path).fileName(), problem));
}

// Works in an order that lets a failure leave everything as it was: the file is read first, then
// its path is saved, and only after both succeed are the loader, the tree and the selection
// touched. The caller may pass null for problem.
bool QV_PlaylistSourceController::useLibraryAtPath(const QString& path, QString* problem)
{
    QV_iTunesLibraryReading reading = QV_iTunesLibraryReading::read(path);
    if (!reading.library) {
        if (problem)
            *problem = reading.problem;
        return false;
    }
    if (!QV_IAppsDomain::setLibraryPath(path)) {
        if (problem)
            *problem = tr("its place could not be saved in %1").arg(QV_IAppsDomain::plistPath());
        return false;
    }
    // The reading is moved away here and must not be used below; buildTree() gets it back from the
    // loader.
    if (_tracks)
        _tracks->iTunesLibrary().useReading(std::move(reading));
    // Ends a wait begun by setup(), so that restoreSelection() acts now and a late libraryRead is
    // ignored.
    _waitingForLibrary = false;
    buildTree();
    restoreSelection();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Item model

QV_PlaylistItem* QV_PlaylistSourceController::itemForIndex(const QModelIndex& index)
{
    // Relies on index() and indexForItem() storing the node as the internal pointer; an index of
    // another model must not be passed in.
    return index.isValid() ? static_cast<QV_PlaylistItem*>(index.internalPointer()) : nullptr;
}

QModelIndex QV_PlaylistSourceController::indexForItem(const QV_PlaylistItem* item) const
{
    // A root node has no parent, so parent() passes null here and gets the invalid index, which
    // stands for the root of the model.
    if (!item)
        return {};
    return createIndex(int(item->indexInParent()), 0, const_cast<QV_PlaylistItem*>(item));
}

QModelIndex QV_PlaylistSourceController::index(int row, int column, const QModelIndex& parent) const
{
    // Negative rows are turned away before the row is used as an array position below.
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid()) {
        if (row >= int(_rootItemArray.size()))
            return {};
        return createIndex(row, 0, _rootItemArray[size_t(row)].get());
    }
    QV_PlaylistItem* child = itemForIndex(parent)->childAtIndex(row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex QV_PlaylistSourceController::parent(const QModelIndex& child) const
{
    const QV_PlaylistItem* item = itemForIndex(child);
    return item ? indexForItem(item->parent()) : QModelIndex();
}

int QV_PlaylistSourceController::rowCount(const QModelIndex& parent) const
{
    // By the item model convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(_rootItemArray.size());
    return int(itemForIndex(parent)->numberOfChildren());
}

int QV_PlaylistSourceController::columnCount(const QModelIndex&) const
{
    return 1;
}

bool QV_PlaylistSourceController::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true; // the root is always expandable
    return itemForIndex(parent)->numberOfChildren() > 0;
}

QVariant QV_PlaylistSourceController::data(const QModelIndex& index, int role) const
{
    const QV_PlaylistItem* item = itemForIndex(index);
    if (!item)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // A playlist without a name would be a blank row no one could tell apart.
        const QString name = item->itemName();
        // Trimming serves the test only: a name of three spaces becomes the placeholder, while one
        // with a leading space is shown unchanged.
        return name.trimmed().isEmpty() ? tr("Untitled Playlist") : name;
    }
    if (role == Qt::UserRole)
        return item->itemID();
    return {};
}

Qt::ItemFlags QV_PlaylistSourceController::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
