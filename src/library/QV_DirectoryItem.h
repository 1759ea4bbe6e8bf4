#pragma once
// One entry of the directory browser: the home folder, a mounted volume, or a folder below one.
// Subfolders are listed on first request and kept for the life of the item.
#include "library/QV_LazyFolderItem.h"

#include <QIcon>
#include <QString>
#include <QUrl>

class QV_DirectoryItem : public QV_LazyFolderItem<QV_DirectoryItem> {
public:
    // initWithURL:parent: — not a volume, no subfolder list yet.
    QV_DirectoryItem(const QUrl& url, QV_DirectoryItem* parent);

    // A volume shows its volume name; anything else the last component of its path.
    QString name() const;
    void setVolumeName(const QString& volumeName) { _volumeName = volumeName; }
    // The desktop's icon for the folder (or the drive, for a volume).
    QIcon icon() const;

    bool isVolume() const { return _isVolume; }
    void setIsVolume(bool isVolume) { _isVolume = isVolume; }

private:
    bool _isVolume = false;
    QString _volumeName;
};
