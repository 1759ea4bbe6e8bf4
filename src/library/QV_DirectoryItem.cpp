/*
 * Picks the label and icon of a browser entry: a volume with an empty name falls back to its last
 * path component, and one icon provider serves all items.
 */
#include "library/QV_DirectoryItem.h"

#include <QFileIconProvider>
#include <QFileInfo>

QV_DirectoryItem::QV_DirectoryItem(const QUrl& url, QV_DirectoryItem* parent) : QV_LazyFolderItem(url, parent) {}

QString QV_DirectoryItem::name() const
{
    if (_isVolume && !_volumeName.isEmpty())
        return _volumeName;
    return lastPathComponent();
}

QIcon QV_DirectoryItem::icon() const
{
    static QFileIconProvider provider;
    if (_isVolume)
        return provider.icon(QFileIconProvider::Drive);
    return provider.icon(QFileInfo(url().toLocalFile()));
}
