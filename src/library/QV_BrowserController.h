#pragma once
// The directory browser of the add-folder popover ("BrowserPopover"): the item model of its tree
// view. The top level is the home folder, then the whole file system ("/") and every other
// writable mounted volume a user would know (data disks, USB sticks, network shares, music
// discs; no kernel pseudo file systems, no snap images), each expanding into its subfolders. hasSelection follows the view's selection and drives the confirm button.
// A new controller is made at each opening, so the volume list is always current.
#include "library/QV_DirectoryItem.h"
#include "library/QV_FolderOutlineModel.h"

#include <QPointer>
#include <QSet>
#include <QStorageInfo>
#include <QTreeView>

#include <memory>
#include <vector>

class QV_BrowserController : public QV_FolderOutlineModel<QV_DirectoryItem> {
    Q_OBJECT
    Q_PROPERTY(bool hasSelection READ hasSelection WRITE setHasSelection NOTIFY hasSelectionChanged)
public:
    explicit QV_BrowserController(QObject* parent = nullptr);
    ~QV_BrowserController() override;

    // Makes the "BrowserPopover" form known to the popover panel: its tree view gets a new
    // browser (so the volumes are read afresh at each opening) and its confirm button, a
    // QV_BrowserButton, is enabled exactly while a row is selected. Safe to call repeatedly.
    static void registerPopoverLayout();

    // Builds the top level once; later calls do nothing.
    void completeSetup();
    void outlineViewSelectionDidChange();

    // Installs this model in view and follows its selection.
    void setBrowserOutlineView(QTreeView* view);
    QTreeView* browserOutlineView() const { return _browserOutlineView; }
    bool hasSelection() const { return _hasSelection; }
    void setHasSelection(bool hasSelection);

    // The item at the view's selected row, or none.
    QV_DirectoryItem* selectedItem() const;

    // Whether a mounted file system is one to offer (see isUserMount), and all of them, the root
    // first, the others in mount order.
    static bool isUserVolume(const QStorageInfo& volume);
    static QList<QStorageInfo> userVolumes();
    // The rule by mount point, file-system type and read-only flag: writable (or a music disc),
    // not a kernel pseudo file system, a snap image, a container layer, the system's runtime or
    // boot folders, nor the home folder itself (which comes first anyway).
    static bool isUserMount(const QString& mountPoint, const QByteArray& type, bool readOnly);
    // The volume's name as shown: its label, else the last component of its mount point.
    static QString volumeName(const QStorageInfo& volume);

    // QAbstractItemModel (the outline itself is QV_FolderOutlineModel's)
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void hasSelectionChanged(bool hasSelection);

protected:
    bool isListingPending(QV_DirectoryItem* item) const override { return _pending.contains(item); }
    // Lists in the background, the view showing busy until every listing is done.
    void startListing(QV_DirectoryItem* item) override;

private:
    void listingFinished(QV_DirectoryItem* item, const std::vector<QV_FolderItemListing::Entry>& entries);

    bool _built = false;
    bool _hasSelection = false;
    QPointer<QTreeView> _browserOutlineView;
    QSet<QV_DirectoryItem*> _pending;
};
