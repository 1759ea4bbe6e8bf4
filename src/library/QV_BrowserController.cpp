#include "library/QV_BrowserController.h"

#include "library/QV_BrowserButton.h"
#include "ui/QV_PopoverViewController.h"
#include "ui_BrowserPopover.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSet>

#include <algorithm>
#include <unistd.h>

namespace {

// How long a subfolder listing may take before it is left to finish in the background.
constexpr int quickListingMs = 30;

// Kernel and helper file systems that hold nothing a user keeps music in.
bool isPseudoFileSystem(const QByteArray& type)
{
    static const QSet<QByteArray> pseudo = {
        "proc",   "sysfs",      "devtmpfs",    "devpts",      "ramfs",       "securityfs", "cgroup",
        "cgroup2", "pstore",    "bpf",         "debugfs",     "tracefs",     "configfs",   "fusectl",
        "mqueue", "hugetlbfs",  "autofs",      "binfmt_misc", "efivarfs",    "rpc_pipefs", "nsfs",
        "selinuxfs", "fuse.portal", "fuse.lxcfs", "none",
    };
    return pseudo.contains(type);
}

// The read-only images that snap packages are mounted from.
bool isSnapImage(const QString& mountPoint, const QByteArray& type)
{
    return type == "squashfs" || type == "fuse.snapfuse" || mountPoint.startsWith(QStringLiteral("/snap/")) ||
           mountPoint.startsWith(QStringLiteral("/var/lib/snapd/"));
}

// A disc a user may play from although nobody can write to it.
bool isMusicDisc(const QByteArray& type)
{
    return type == "iso9660" || type == "udf";
}

bool startsWithFolder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The system's own runtime and boot folders. Removable media are mounted under /run/media, and
// the desktop's network shares appear under /run/user/UID/gvfs: those are the user's.
bool isSystemMountPoint(const QString& path)
{
    if (startsWithFolder(path, QStringLiteral("/run/media")) || startsWithFolder(path, QStringLiteral("/run/mount")))
        return false;
    const QString shares = QStringLiteral("/run/user/%1/gvfs").arg(getuid());
    if (startsWithFolder(path, shares))
        return false;
    static const QStringList systemFolders = {
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),  QStringLiteral("/boot"), QStringLiteral("/efi"),
    };
    for (const QString& folder : systemFolders)
        if (startsWithFolder(path, folder))
            return true;
    return false;
}

} // namespace

QV_BrowserController::QV_BrowserController(QObject* parent) : QV_FolderOutlineModel(parent) {}

QV_BrowserController::~QV_BrowserController() = default;

bool QV_BrowserController::isUserVolume(const QStorageInfo& volume)
{
    if (!volume.isValid() || !QFileInfo(volume.rootPath()).isDir())
        return false; // a file bound over another (as containers do with /etc/hosts) is no volume
    return isUserMount(QV_FolderItemListing::withoutTrailingSlash(volume.rootPath()), volume.fileSystemType(),
                       volume.isReadOnly());
}

bool QV_BrowserController::isUserMount(const QString& mountPoint, const QByteArray& type, bool readOnly)
{
    if (isPseudoFileSystem(type) || isSnapImage(mountPoint, type))
        return false;
    // A volume whose state cannot be read (not ready) is still offered: only a known read-only
    // flag keeps it out, and a music disc is offered although it is read-only.
    if (readOnly && !isMusicDisc(type))
        return false;
    if (isSystemMountPoint(mountPoint))
        return false;
    // Overlays below the root are the layers of containers; the root itself may be one.
    if (type == "overlay" && mountPoint != QLatin1String("/"))
        return false;
    // The home folder is already the first entry; a home of its own partition is not listed twice.
    return QDir::cleanPath(mountPoint) != QDir::cleanPath(QDir::homePath());
}

QString QV_BrowserController::volumeName(const QStorageInfo& volume)
{
    QString name = volume.name();
    if (!name.isEmpty())
        return name;
    QString path = QV_FolderItemListing::withoutTrailingSlash(volume.rootPath());
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QList<QStorageInfo> QV_BrowserController::userVolumes()
{
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (isUserVolume(volume))
            volumes.append(volume);
    // The whole file system comes right after the home folder, the other volumes in mount order.
    std::stable_partition(volumes.begin(), volumes.end(),
                          [](const QStorageInfo& volume) { return volume.isRoot(); });
    return volumes;
}

void QV_BrowserController::registerPopoverLayout()
{
    if (QV_PopoverViewController::hasLayout(QStringLiteral("BrowserPopover")))
        return;
    QV_PopoverViewController::registerLayout(QStringLiteral("BrowserPopover"), [](QWidget* view) {
        Ui::BrowserPopover form;
        form.setupUi(view);
        auto* browser = new QV_BrowserController(view);
        browser->setBrowserOutlineView(form.browserOutlineView);
        form.okButton->setBrowserOutlineView(form.browserOutlineView);
        QV_BrowserButton* button = form.okButton;
        button->setEnabled(false);
        connect(browser, &QV_BrowserController::hasSelectionChanged, button, &QWidget::setEnabled);
        // A double-click on a folder chooses it, like pressing the button.
        connect(form.browserOutlineView, &QAbstractItemView::doubleClicked, button, [button] {
            if (button->isEnabled())
                button->click();
        });
        browser->completeSetup();
        form.browserOutlineView->setFocus();
    });
}

void QV_BrowserController::completeSetup()
{
    if (_built)
        return;
    _built = true;
    beginResetModel();
    _rootItemArray.clear();
    _rootItemArray.push_back(std::make_unique<QV_DirectoryItem>(QUrl::fromLocalFile(QDir::homePath()), nullptr));
    QSet<QString> seen;
    for (const QStorageInfo& volume : userVolumes()) {
        QString mountPoint = QV_FolderItemListing::withoutTrailingSlash(volume.rootPath());
        // A share or disk mounted twice (bind mounts) is offered once.
        if (seen.contains(mountPoint))
            continue;
        seen.insert(mountPoint);
        auto item = std::make_unique<QV_DirectoryItem>(QUrl::fromLocalFile(mountPoint), nullptr);
        item->setIsVolume(true);
        item->setVolumeName(volumeName(volume));
        _rootItemArray.push_back(std::move(item));
    }
    endResetModel();
    setHasSelection(false);
}

void QV_BrowserController::setBrowserOutlineView(QTreeView* view)
{
    _browserOutlineView = view;
    if (view)
        installInOutlineView(view, [this] { outlineViewSelectionDidChange(); });
}

void QV_BrowserController::outlineViewSelectionDidChange()
{
    setHasSelection(selectedItem() != nullptr);
}

void QV_BrowserController::setHasSelection(bool hasSelection)
{
    if (_hasSelection == hasSelection)
        return;
    _hasSelection = hasSelection;
    emit hasSelectionChanged(hasSelection);
}

QV_DirectoryItem* QV_BrowserController::selectedItem() const
{
    if (!_browserOutlineView || !_browserOutlineView->selectionModel())
        return nullptr;
    const QModelIndexList rows = _browserOutlineView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : itemForIndex(rows.first());
}

void QV_BrowserController::startListing(QV_DirectoryItem* item)
{
    _pending.insert(item);
    if (_browserOutlineView)
        _browserOutlineView->setCursor(Qt::BusyCursor);
    QV_FolderItemListing::listInBackground(
        this, QV_NativePath::fromFileURL(item->url()).withoutTrailingSlash(), quickListingMs,
        [this, item](const std::vector<QV_FolderItemListing::Entry>& entries) { listingFinished(item, entries); });
}

void QV_BrowserController::listingFinished(QV_DirectoryItem* item,
                                           const std::vector<QV_FolderItemListing::Entry>& entries)
{
    _pending.remove(item);
    if (_pending.isEmpty() && _browserOutlineView)
        _browserOutlineView->unsetCursor();
    installListing(item, entries);
}

QVariant QV_BrowserController::data(const QModelIndex& index, int role) const
{
    QV_DirectoryItem* item = itemForIndex(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->name();
    case Qt::DecorationRole:
        return item->icon();
    case Qt::ToolTipRole:
        return QV_NativePath::fromFileURL(item->url()).displayText();
    default:
        return {};
    }
}
