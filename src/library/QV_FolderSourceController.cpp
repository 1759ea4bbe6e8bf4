#include "library/QV_FolderSourceController.h"

#include "library/QV_BrowserButton.h"
#include "library/QV_BrowserController.h"
#include "library/QV_TrackController.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/workspace/QV_MountMonitor.h"
#include "settings/QV_SettingsController.h"
#include "ui/QV_PopoverViewController.h"

#include <QItemSelectionModel>
#include <QSet>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* folderPathKey = "folderPath";

// The path with symbolic links and redundant components resolved; when it cannot be resolved
// (it does not exist, a link loops), the path cleaned up. Bytes throughout: a folder name need
// not be UTF-8.
QV_NativePath resolvedPath(const QV_NativePath& path)
{
    if (char* real = realpath(path.constData(), nullptr)) {
        QV_NativePath resolved{QByteArray(real)};
        free(real);
        return resolved;
    }
    return path.cleaned();
}

// A folder path as the settings and the outline's items store it (see QV_NativePath::storedText).
QV_NativePath fromStored(const QString& text)
{
    return QV_NativePath::fromStoredText(text).withoutTrailingSlash();
}

} // namespace

QV_FolderSourceController::QV_FolderSourceController(QObject* parent) : QV_FolderOutlineModel(parent) {}

QV_FolderSourceController::~QV_FolderSourceController() = default;

void QV_FolderSourceController::setFolderOutlineView(QTreeView* view)
{
    _folderOutlineView = view;
    if (view)
        installInOutlineView(view, [this] { outlineViewSelectionDidChange(); });
}

namespace {

// The device and file number of the directory at path; none when it cannot be read.
std::optional<std::pair<quint64, quint64>> directoryAt(const QV_NativePath& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(info.st_dev), quint64(info.st_ino));
}

} // namespace

// MARK: start-up

void QV_FolderSourceController::setup()
{
    auto& center = QV_NotificationCenter::defaultCenter();
    if (!_setUp) {
        QV_MountMonitor::shared();
        center.addObserver(this, QVWorkspaceDidMount, [this] { volumeMountChanged(); });
        center.addObserver(this, QVWorkspaceDidUnmount, [this] { volumeMountChanged(); });
        _setUp = true;
    }
    // The whole list is built first and shown in one reset: row by row, each insertion would
    // make the view and the duplicate check walk every root already there.
    std::vector<std::unique_ptr<QV_FolderItem>> roots;
    QSet<QByteArray> seen;
    if (_settings) {
        for (const QVariant& entry : _settings->folderDataArray()) {
            // Entries that cannot name a folder (not text, empty, relative) are dropped; the
            // next store writes the list without them.
            const QV_NativePath stored = fromStored(entry.typeId() == QMetaType::QString ? entry.toString() : QString());
            if (!stored.isAbsolute())
                continue;
            const QV_NativePath path = resolvedPath(stored).withoutTrailingSlash();
            if (path.isEmpty() || seen.contains(path.bytes()))
                continue;
            seen.insert(path.bytes());
            roots.push_back(std::make_unique<QV_FolderItem>(path.fileURL(), nullptr));
        }
    }
    beginResetModel();
    forgetListingsBelow(nullptr);
    _selectedFolder = nullptr;
    _rootItemArray = std::move(roots);
    endResetModel();
    reloadData();
    setSelectedFolder(nullptr);
}

void QV_FolderSourceController::restoreSelection()
{
    QVariant stored = QV_UserDefaults::standardUserDefaults().objectForKey(folderPathKey);
    const QV_NativePath path = stored.isValid() ? fromStored(stored.toString()) : QV_NativePath();
    if (path.isEmpty()) {
        deselectFolder();
        return;
    }
    if (!path.isAbsolute() || access(path.constData(), R_OK) != 0) {
        deselectFolder();
        return;
    }
    QV_FolderItem* current = revealItemForPath(path);
    if (!current)
        return; // under no root: nothing selected, "folderPath" kept
    if (!current->isReachable()) {
        deselectFolder();
        return;
    }
    selectItem(current);
    if (_folderOutlineView)
        _folderOutlineView->scrollTo(indexForItem(current));
}

QV_FolderItem* QV_FolderSourceController::revealItemForPath(const QV_NativePath& path)
{
    // Climb until the path is a root folder, keeping the components climbed over.
    std::vector<QByteArray> components;
    QV_NativePath location = path;
    QV_FolderItem* current = rootForPath(location);
    while (!current) {
        if (location.bytes() == "/")
            return nullptr;
        components.insert(components.begin(), location.fileName());
        location = location.parentPath();
        current = rootForPath(location);
    }
    expandItem(current);
    // Descend as far as the listed subfolders lead.
    for (const QByteArray& component : components) {
        location = location.childPath(component);
        QV_FolderItem* next = nullptr;
        for (const auto& child : current->children())
            if (child->nativePath() == location)
                next = child.get();
        if (!next)
            break;
        current = next;
        expandItem(current);
    }
    return current;
}

bool QV_FolderSourceController::showFolder(const QString& folderPath)
{
    const QV_NativePath path = resolvedPath(fromStored(folderPath));
    struct stat info {};
    if (!path.isAbsolute() || ::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    QV_FolderItem* item = revealItemForPath(path);
    // A folder under none of the user's folders (or one their listing leaves out, such as a
    // hidden one) becomes a folder of the user's own.
    if (!item || item->nativePath() != path) {
        addDirectoryToFolderList(path.fileURL());
        storeFolders();
        item = rootForPath(path);
    }
    if (!item || !item->isReachable())
        return false;
    if (item == _selectedFolder)
        scanSelectedFolder(); // selected already: listed again, for songs put there since its scan
    else
        selectItem(item);
    if (_folderOutlineView)
        _folderOutlineView->scrollTo(indexForItem(item));
    return true;
}

// MARK: add and remove

void QV_FolderSourceController::addRemoveButtonPressed(int tag, QWidget* anchor)
{
    if (tag == 1)
        addFolder(anchor);
    else if (tag == 0)
        removeFolder(anchor);
}

void QV_FolderSourceController::addFolder(QWidget* anchor)
{
    QV_BrowserController::registerPopoverLayout();
    closePopover();
    auto* popover = new QV_PopoverViewController(QStringLiteral("BrowserPopover"), anchor ? anchor->window() : nullptr);
    _popover = popover;
    auto* button = qobject_cast<QV_BrowserButton*>(popover->okButton());
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this, button] { directorySelectedToAdd(button); });
    popover->showRelativeToWidget(anchor);
}

void QV_FolderSourceController::directorySelectedToAdd(QV_BrowserButton* button)
{
    QTreeView* browser = button ? button->browserOutlineView() : nullptr;
    auto* model = browser ? qobject_cast<QV_BrowserController*>(browser->model()) : nullptr;
    QV_DirectoryItem* chosen = model ? model->selectedItem() : nullptr;
    if (!chosen)
        return; // the button is disabled without a selection; a stray click changes nothing
    // Stored entries are resolved at start-up, so the new one is resolved now: the remembered
    // selection below it then still matches its root after a restart.
    const QV_NativePath path = resolvedPath(QV_NativePath::fromFileURL(chosen->url()).withoutTrailingSlash());
    addDirectoryToFolderList(path.fileURL());
    // The new root (or the root it already was) becomes the selection, which lists its songs.
    if (QV_FolderItem* root = rootForPath(path)) {
        selectItem(root);
        if (_folderOutlineView)
            _folderOutlineView->scrollTo(indexForItem(root));
    }
    storeFolders();
    closePopover();
}

void QV_FolderSourceController::addDirectoryToFolderList(const QUrl& url)
{
    const QV_NativePath path = QV_NativePath::fromFileURL(url).withoutTrailingSlash();
    if (path.isEmpty() || rootForPath(path))
        return;
    int row = int(_rootItemArray.size());
    beginInsertRows({}, row, row);
    _rootItemArray.push_back(std::make_unique<QV_FolderItem>(path.fileURL(), nullptr));
    endInsertRows();
}

void QV_FolderSourceController::removeFolder(QWidget* anchor)
{
    if (!isRemoveAvailable())
        return;
    closePopover();
    auto* popover = new QV_PopoverViewController(QStringLiteral("RemovePopover"), anchor ? anchor->window() : nullptr);
    _popover = popover;
    if (QLabel* message = popover->messageField())
        message->setText(tr("Remove folder '%1'?").arg(_selectedFolder->itemName()) + QLatin1Char('\n')
                         + tr("Its files stay on the disk."));
    if (QAbstractButton* ok = popover->okButton())
        connect(ok, &QAbstractButton::clicked, this, [this] { removeOkButtonPressed(); });
    popover->showRelativeToWidget(anchor);
}

void QV_FolderSourceController::removeOkButtonPressed()
{
    QV_FolderItem* item = _selectedFolder;
    if (item && item->isRemovable()) {
        auto it = std::find_if(_rootItemArray.begin(), _rootItemArray.end(),
                               [item](const auto& root) { return root.get() == item; });
        if (it != _rootItemArray.end()) {
            int row = int(it - _rootItemArray.begin());
            // Cleared first: a view whose selected row goes away would move the selection to the
            // next folder, and scan it.
            deselectFolder();
            beginRemoveRows({}, row, row);
            forgetListingsBelow(item);
            _rootItemArray.erase(it);
            endRemoveRows();
            storeFolders();
        }
    }
    closePopover();
}

void QV_FolderSourceController::storeFolders()
{
    if (!_settings)
        return;
    QVariantList entries;
    for (const auto& root : _rootItemArray)
        entries.append(root->itemID());
    _settings->setFolderDataArray(entries);
}

void QV_FolderSourceController::closePopover()
{
    if (_popover)
        _popover->close();
}

// MARK: selection

void QV_FolderSourceController::deselectFolder()
{
    if (_folderOutlineView && _folderOutlineView->selectionModel())
        _folderOutlineView->selectionModel()->clear();
    setSelectedFolder(nullptr);
    QV_UserDefaults::standardUserDefaults().removeObjectForKey(folderPathKey);
}

void QV_FolderSourceController::outlineViewSelectionDidChange()
{
    if (_reselecting)
        return;
    QV_FolderItem* item = nullptr;
    if (_folderOutlineView && _folderOutlineView->selectionModel()) {
        const QModelIndexList rows = _folderOutlineView->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            item = itemForIndex(rows.first());
    }
    setSelectedFolder(item);
    auto& defaults = QV_UserDefaults::standardUserDefaults();
    if (!item) {
        defaults.removeObjectForKey(folderPathKey);
        return;
    }
    defaults.setObjectForKey(item->itemID(), folderPathKey);
    emit folderSelected();
    // Its receivers may have changed what is selected; scan what is selected now.
    if (_selectedFolder != item)
        return;
    scanSelectedFolder();
}

void QV_FolderSourceController::scanSelectedFolder()
{
    if (!_tracks || !_selectedFolder)
        return;
    _scannedDirectory = directoryAt(_selectedFolder->nativePath());
    // Returns at once; the track list shows that it is busy until the scan is done.
    _tracks->scanForAudioFilesStartingAtURLFolderID(_selectedFolder->url(), _selectedFolder->itemID());
}

void QV_FolderSourceController::setSelectedFolder(QV_FolderItem* item)
{
    bool wasRemovable = isRemoveAvailable();
    bool changed = item != _selectedFolder;
    _selectedFolder = item;
    if (wasRemovable != isRemoveAvailable() || changed)
        emit removeAvailableChanged(isRemoveAvailable());
}

void QV_FolderSourceController::selectItem(QV_FolderItem* item)
{
    QModelIndex index = indexForItem(item);
    if (!_folderOutlineView || !_folderOutlineView->selectionModel() || !index.isValid())
        return;
    _folderOutlineView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QV_FolderSourceController::expandItem(QV_FolderItem* item)
{
    listNow(item);
    if (_folderOutlineView)
        _folderOutlineView->expand(indexForItem(item));
}

// MARK: mount changes

void QV_FolderSourceController::volumeMountChanged()
{
    // Remember what the user had open and selected, so a disk coming or going elsewhere does not
    // fold the whole outline up.
    QSet<QString> expanded;
    std::function<void(QV_FolderItem*)> collect = [&](QV_FolderItem* item) {
        if (!_folderOutlineView || !_folderOutlineView->isExpanded(indexForItem(item)))
            return;
        expanded.insert(item->itemID());
        if (!item->isListed())
            return; // opened, its listing still running
        for (const auto& child : item->children())
            collect(child.get());
    };
    for (const auto& root : _rootItemArray)
        collect(root.get());
    QString selectedPath = _selectedFolder ? _selectedFolder->itemID() : QString();

    beginResetModel();
    forgetListingsBelow(nullptr);
    _selectedFolder = nullptr;
    for (const auto& root : _rootItemArray)
        root->resetChildren();
    endResetModel();

    QV_FolderItem* reselect = nullptr;
    std::function<void(QV_FolderItem*)> reopen = [&](QV_FolderItem* item) {
        if (item->itemID() == selectedPath)
            reselect = item;
        if (!expanded.contains(item->itemID()))
            return;
        expandItem(item);
        for (const auto& child : item->children())
            reopen(child.get());
    };
    for (const auto& root : _rootItemArray)
        reopen(root.get());

    if (selectedPath.isEmpty())
        return;
    if (!reselect) {
        // The selected folder went away with its disk.
        deselectFolder();
        return;
    }
    // The same folder is selected again, quietly (no selection notification: the source and its
    // folder stay the same). When a disk was mounted or unmounted there, its path now names
    // another directory, whose songs are scanned; a mount anywhere else leaves the list alone.
    QModelIndex index = indexForItem(reselect);
    if (_folderOutlineView && _folderOutlineView->selectionModel()) {
        _reselecting = true;
        _folderOutlineView->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        _reselecting = false;
    }
    setSelectedFolder(reselect);
    if (directoryAt(reselect->nativePath()) != _scannedDirectory)
        scanSelectedFolder();
}

// MARK: listing

void QV_FolderSourceController::listNow(QV_FolderItem* item)
{
    if (!item || item->isListed())
        return;
    std::vector<QV_FolderItemListing::Entry> entries = QV_FolderItemListing::list(item->nativePath());
    installListing(item, entries);
}

void QV_FolderSourceController::startListing(QV_FolderItem* item)
{
    quint64 token = ++_lastListingToken;
    _pending.insert(item, token);
    updateBusy();
    QV_FolderItemListing::listInBackground(
        this, item->nativePath(), _quickListingMs,
        [this, item, token](const std::vector<QV_FolderItemListing::Entry>& entries) {
            listingFinished(item, token, entries);
        });
}

void QV_FolderSourceController::listingFinished(QV_FolderItem* item, quint64 token,
                                                const std::vector<QV_FolderItemListing::Entry>& entries)
{
    auto it = _pending.find(item);
    if (it == _pending.end() || it.value() != token)
        return; // the item was discarded meanwhile
    _pending.erase(it);
    updateBusy();
    installListing(item, entries);
}

void QV_FolderSourceController::forgetListingsBelow(const QV_FolderItem* root)
{
    for (auto it = _pending.begin(); it != _pending.end();) {
        const QV_FolderItem* top = it.key();
        while (top->parent())
            top = top->parent();
        if (!root || top == root)
            it = _pending.erase(it);
        else
            ++it;
    }
    updateBusy();
}

void QV_FolderSourceController::updateBusy()
{
    bool busy = !_pending.isEmpty();
    if (busy == _busy)
        return;
    _busy = busy;
    if (_folderOutlineView) {
        if (busy)
            _folderOutlineView->setCursor(Qt::BusyCursor);
        else
            _folderOutlineView->unsetCursor();
    }
    emit listingChanged(busy);
}

QV_FolderItem* QV_FolderSourceController::rootForPath(const QV_NativePath& path) const
{
    for (const auto& root : _rootItemArray)
        if (root->nativePath() == path)
            return root.get();
    return nullptr;
}

void QV_FolderSourceController::reloadData()
{
    beginResetModel();
    endResetModel();
}

QVariant QV_FolderSourceController::data(const QModelIndex& index, int role) const
{
    QV_FolderItem* item = itemForIndex(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->itemName();
    case Qt::ToolTipRole:
        return item->nativePath().displayText();
    case Qt::FontRole:
        return item->itemFont();
    case Qt::ForegroundRole:
        return item->itemColor();
    default:
        return {};
    }
}
