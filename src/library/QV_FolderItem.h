#pragma once
// One node of the folder outline: a root folder the user added, or a subfolder below one.
// Subfolders are listed from the disk when first asked for and kept until resetChildren().
#include "library/QV_FolderItemListing.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QV_FolderItem {
public:
    // initWithURL:parent: — the subfolder list starts absent.
    QV_FolderItem(const QUrl& url, QV_FolderItem* parent);

    // The subfolders, listed (synchronously) on first request: hidden entries, packages, files
    // and symbolic links are left out; natural, case-insensitive name order. A folder that cannot
    // be read gives an empty list and is not read again until resetChildren().
    const std::vector<std::unique_ptr<QV_FolderItem>>& children();
    QV_FolderItem* childAtIndex(int index);
    int numberOfChildren();
    void resetChildren();

    // Whether the subfolders have been listed; what has been listed so far (no disk access).
    bool isListed() const { return _children.has_value(); }
    int listedChildCount() const { return _children ? int(_children->size()) : 0; }
    // Installs a listing made elsewhere (the outline lists off the main thread). Does nothing when
    // the item is already listed.
    void setListing(const std::vector<QV_FolderItemListing::Entry>& entries);
    // Whether the folder has at least one subfolder, known without listing it when its parent's
    // listing said so; otherwise the disk is asked (stopping at the first subfolder) once.
    bool hasSubfolders();

    // The current user may read the folder (access(path, R_OK) == 0); asked at every call.
    bool isReachable() const;
    // True exactly for a root folder.
    bool isRemovable() const { return _parent == nullptr; }
    // The folder's path without a trailing slash: its list ID, its "folderPath" value and, for a
    // root, its folder entry.
    QString itemID() const;
    // The styled name: the last path component; black and upright when reachable, dark grey and
    // slanted when not.
    QString itemName() const;
    QFont itemFont() const;
    QColor itemColor() const;

    QUrl url() const { return _url; }
    QV_FolderItem* parent() const { return _parent; }
    // Position of child among this item's listed children, or -1.
    int indexOfChild(const QV_FolderItem* child) const;

private:
    std::optional<std::vector<std::unique_ptr<QV_FolderItem>>> _children;
    QV_FolderItem* const _parent;
    const QUrl _url;
    // Position in the parent's list, set when the parent lists its children.
    int _row = -1;
    std::optional<bool> _hasSubfolders;
};
