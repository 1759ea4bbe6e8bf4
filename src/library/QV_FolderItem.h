#pragma once
// One node of the folder outline: a root folder the user added, or a subfolder below one.
// Subfolders are listed from the disk when first asked for and kept until resetChildren().
#include "library/QV_LazyFolderItem.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>

class QV_FolderItem : public QV_LazyFolderItem<QV_FolderItem> {
public:
    // initWithURL:parent: — the subfolder list starts absent.
    QV_FolderItem(const QUrl& url, QV_FolderItem* parent);

    // Forgets the subfolders (a volume came or went); the next request lists them afresh.
    using QV_LazyFolderItem::resetChildren;

    // The current user may read the folder (access(path, R_OK) == 0); asked at every call.
    bool isReachable() const;
    // True exactly for a root folder.
    bool isRemovable() const { return parent() == nullptr; }
    // The folder's path without a trailing slash, in its stored form (the path itself, or the
    // file URL of a path that is not UTF-8): its list ID, its "folderPath" value and, for a root,
    // its folder entry.
    QString itemID() const { return nativePath().storedText(); }
    using QV_LazyFolderItem::nativePath;
    // The styled name: the last path component; black and upright when reachable, dark grey and
    // slanted when not.
    QString itemName() const { return lastPathComponent(); }
    QFont itemFont() const;
    QColor itemColor() const;
};
