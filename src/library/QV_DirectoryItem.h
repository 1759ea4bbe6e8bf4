#pragma once
// One entry of the directory browser: the home folder, a mounted volume, or a folder below one.
// Subfolders are listed on first request and kept for the life of the item.
#include "library/QV_FolderItemListing.h"

#include <QIcon>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QV_DirectoryItem {
public:
    // initWithURL:parent: — not a volume, no subfolder list yet.
    QV_DirectoryItem(const QUrl& url, QV_DirectoryItem* parent);

    const std::vector<std::unique_ptr<QV_DirectoryItem>>& children();
    QV_DirectoryItem* childAtIndex(int index);
    int numberOfChildren();

    bool isListed() const { return _children.has_value(); }
    int listedChildCount() const { return _children ? int(_children->size()) : 0; }
    // Installs a listing made elsewhere; does nothing when already listed.
    void setListing(const std::vector<QV_FolderItemListing::Entry>& entries);
    bool hasSubfolders();

    // A volume shows its volume name; anything else the last component of its path.
    QString name() const;
    void setVolumeName(const QString& volumeName) { _volumeName = volumeName; }
    // The desktop's icon for the folder (or the drive, for a volume).
    QIcon icon() const;

    bool isVolume() const { return _isVolume; }
    void setIsVolume(bool isVolume) { _isVolume = isVolume; }
    QV_DirectoryItem* parent() const { return _parent; }
    QUrl url() const { return _url; }
    int indexOfChild(const QV_DirectoryItem* child) const;

private:
    bool _isVolume = false;
    std::optional<std::vector<std::unique_ptr<QV_DirectoryItem>>> _children;
    QV_DirectoryItem* const _parent;
    const QUrl _url;
    // Position in the parent's list, set when the parent lists its children.
    int _row = -1;
    QString _volumeName;
    std::optional<bool> _hasSubfolders;
};
