#include "library/QV_BrowserController.h"

#include "library/QV_BrowserButton.h"
#include "ui/QV_PopoverViewController.h"
#include "ui_BrowserPopover.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QSet>

namespace {

// How long a subfolder listing may take before it is left to finish in the background.
constexpr int quickListingMs = 30;

// Kernel and helper file systems that hold nothing a user keeps music in.
bool isPseudoFileSystem(const QByteArray& type)
{
    static const QSet<QByteArray> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "securityfs", "cgroup", "cgroup2",
        "pstore", "bpf", "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "overlay", "squashfs",
        "iso9660", "udf", "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse", "fuse.lxcfs",
        "selinuxfs", "none", "erofs", "cramfs", "zram",
    };
    return pseudo.contains(type);
}

bool startsWithFolder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Mount points under the system's own folders: the root file system's helpers, containers and
// package images mounted by the system rather than plugged in by the user.
bool isSystemMountPoint(const QString& path)
{
    static const QStringList systemFolders = {
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),  QStringLiteral("/boot"), QStringLiteral("/snap"),
        QStringLiteral("/var"),  QStringLiteral("/tmp"),  QStringLiteral("/usr"),
        QStringLiteral("/etc"),  QStringLiteral("/opt"),  QStringLiteral("/srv"),
        QStringLiteral("/efi"),  QStringLiteral("/lib"),  QStringLiteral("/bin"),
        QStringLiteral("/sbin"), QStringLiteral("/root"),
    };
    // Removable media land under /run/media/USER (and /run/user/... is the desktop's own).
    if (startsWithFolder(path, QStringLiteral("/run/media")))
        return false;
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
    // A volume whose state cannot be read (not ready) is still offered: only a known read-only
    // flag keeps it out.
    if (!volume.isValid() || volume.isReadOnly())
        return false;
    if (isPseudoFileSystem(volume.fileSystemType()))
        return false;
    QString mountPoint = volume.rootPath();
    if (mountPoint == QLatin1String("/"))
        return false; // the system disk is reached through the home folder
    if (isSystemMountPoint(mountPoint))
        return false;
    // The home folder is already the first entry; a home of its own partition is not listed twice.
    if (QDir::cleanPath(mountPoint) == QDir::cleanPath(QDir::homePath()))
        return false;
    return true;
}

QString QV_BrowserController::volumeName(const QStorageInfo& volume)
{
    QString name = volume.name();
    if (!name.isEmpty())
        return name;
    QString path = QV_FolderItemListing::withoutTrailingSlash(volume.rootPath());
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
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
        browser->awakeFromNib();
        form.browserOutlineView->setFocus();
    });
}

void QV_BrowserController::awakeFromNib()
{
    if (_built)
        return;
    _built = true;
    beginResetModel();
    _rootItemArray.clear();
    _rootItemArray.push_back(std::make_unique<QV_DirectoryItem>(QUrl::fromLocalFile(QDir::homePath()), nullptr));
    QSet<QString> seen;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!isUserVolume(volume))
            continue;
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
        this, QV_FolderItemListing::withoutTrailingSlash(item->url().toLocalFile()), quickListingMs,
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
        return item->url().toLocalFile();
    default:
        return {};
    }
}
