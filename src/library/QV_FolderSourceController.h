#pragma once
// The folder tab: the user's root folders and their subfolders as a lazily listed outline
// (this is the tree view's item model), the selection that fills the track list, and the add and
// remove flows. Main thread only.
//
// Wiring (the window layout): setSettings, setTracks, setFolderOutlineView (installs this model
// and follows the view's selection), then setup(); restoreSelection() when the folder tab is the
// active tab. The add/remove pair calls addRemoveButtonPressed(tag, anchor) (tag 1 add, 0
// remove) and follows removeAvailableChanged(bool) to enable its remove button.
#include "library/QV_FolderItem.h"
#include "library/QV_FolderOutlineModel.h"
#include "ui/QV_PopoverViewController.h"

#include <QPointer>

#include <optional>
#include <utility>
#include <QHash>
#include <QTreeView>
#include <QUrl>

#include <memory>
#include <vector>

class QV_BrowserButton;
class QV_SettingsController;
class QV_TrackController;

class QV_FolderSourceController : public QV_FolderOutlineModel<QV_FolderItem> {
    Q_OBJECT
public:
    explicit QV_FolderSourceController(QObject* parent = nullptr);
    ~QV_FolderSourceController() override;

    // References set by the window layout (not owned).
    void setAppDelegate(QObject* appDelegate) { _appDelegate = appDelegate; }
    void setSettings(QV_SettingsController* settings) { _settings = settings; }
    void setTracks(QV_TrackController* tracks) { _tracks = tracks; }
    void setFolderOutlineView(QTreeView* view);
    QTreeView* folderOutlineView() const { return _folderOutlineView; }

    // Start-up: registers for mount changes, builds the roots from the
    // settings store's folder entries (paths resolved). Selects nothing.
    void setup();
    // Selects the folder remembered under "folderPath", expanding every folder above it.
    void restoreSelection();
    // Shows the folder at path selected (which lists its songs, again when it was selected
    // already), expanding the folders above it; a folder under none of the user's folders is
    // added as one first. False when the path is no reachable folder.
    bool showFolder(const QString& path);

    // The add/remove pair: tag 1 opens the browser, tag 0 asks to remove; other tags do nothing.
    void addRemoveButtonPressed(int tag, QWidget* anchor);
    void addFolder(QWidget* anchor);
    void directorySelectedToAdd(QV_BrowserButton* button);
    void addDirectoryToFolderList(const QUrl& url);
    void removeFolder(QWidget* anchor);
    void removeOkButtonPressed();
    void storeFolders();
    // Clears the selection and forgets "folderPath" (run when a playlist is selected).
    void deselectFolder();
    // A volume was mounted or unmounted: subfolders are listed afresh, reachability redrawn.
    void volumeMountChanged();
    // The outline's selection changed (by the user or the program).
    void outlineViewSelectionDidChange();

    QV_FolderItem* selectedFolder() const { return _selectedFolder; }
    // The remove button is available exactly while a root folder is selected.
    bool isRemoveAvailable() const { return _selectedFolder && _selectedFolder->isRemovable(); }
    // The popover currently open for adding or removing, if any.
    QV_PopoverViewController* popover() const { return _popover; }
    // Whether a subfolder listing is running in the background (the outline shows busy).
    bool isListing() const { return !_pending.isEmpty(); }
    // How long a listing may take on the spot before it is left to finish in the background
    // (30 ms: most folders are read well within it).
    void setQuickListingWait(int ms) { _quickListingMs = ms; }

    // QAbstractItemModel (the outline itself is QV_FolderOutlineModel's)
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // A folder row became selected: after "folderPath" is stored, before the folder is scanned.
    void folderSelected();
    void removeAvailableChanged(bool available);
    // The background listings started or all ended.
    void listingChanged(bool busy);

protected:
    bool isListingPending(QV_FolderItem* item) const override { return _pending.contains(item); }
    // Lists in the background under a new token; the outline shows busy meanwhile.
    void startListing(QV_FolderItem* item) override;

private:
    void reloadData();
    void setSelectedFolder(QV_FolderItem* item);
    void selectItem(QV_FolderItem* item);
    void expandItem(QV_FolderItem* item);
    // The folder item of path, or the deepest listed folder above it, with every folder on the
    // way expanded; nullptr when path is under no root folder.
    QV_FolderItem* revealItemForPath(const QV_NativePath& path);
    // Lists item now (on this thread) and tells the views about the new rows.
    void listNow(QV_FolderItem* item);
    void scanSelectedFolder();
    void listingFinished(QV_FolderItem* item, quint64 token,
                         const std::vector<QV_FolderItemListing::Entry>& entries);
    // Drops the running listings of root and everything below it (all of them for none).
    void forgetListingsBelow(const QV_FolderItem* root);
    void updateBusy();
    void closePopover();
    QV_FolderItem* rootForPath(const QV_NativePath& path) const;

    QPointer<QObject> _appDelegate;
    QPointer<QTreeView> _folderOutlineView;
    QPointer<QV_PopoverViewController> _popover;
    QV_SettingsController* _settings = nullptr;
    QV_TrackController* _tracks = nullptr;
    QV_FolderItem* _selectedFolder = nullptr;

    // The background listings running, each with its own token: a result is taken only while its
    // item is still waiting for that very listing, so one for a discarded item is dropped.
    QHash<QV_FolderItem*, quint64> _pending;
    quint64 _lastListingToken = 0;
    bool _busy = false;
    // Set while a mount change puts the selection back on the same folder.
    bool _reselecting = false;
    // Which directory the selected folder's path named when it was last scanned (device and file
    // number; none when it could not be read): a mount there changes it, a mount elsewhere not.
    std::optional<std::pair<quint64, quint64>> _scannedDirectory;
    int _quickListingMs = 30;
    bool _setUp = false;
};
