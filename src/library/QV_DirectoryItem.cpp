#include "library/QV_DirectoryItem.h"

#include <QFileIconProvider>
#include <QFileInfo>

QV_DirectoryItem::QV_DirectoryItem(const QUrl& url, QV_DirectoryItem* parent) : _parent(parent), _url(url) {}

const std::vector<std::unique_ptr<QV_DirectoryItem>>& QV_DirectoryItem::children()
{
    if (!_children)
        setListing(QV_FolderItemListing::list(QV_FolderItemListing::withoutTrailingSlash(_url.toLocalFile())));
    return *_children;
}

void QV_DirectoryItem::setListing(const std::vector<QV_FolderItemListing::Entry>& entries)
{
    if (_children)
        return;
    _children.emplace();
    _children->reserve(entries.size());
    for (const auto& entry : entries) {
        auto child = std::make_unique<QV_DirectoryItem>(QUrl::fromLocalFile(entry.path), this);
        child->_hasSubfolders = entry.hasSubfolders;
        child->_row = int(_children->size());
        _children->push_back(std::move(child));
    }
    _hasSubfolders = !_children->empty();
}

QV_DirectoryItem* QV_DirectoryItem::childAtIndex(int index)
{
    const auto& list = children();
    if (index < 0 || index >= int(list.size()))
        return nullptr;
    return list[size_t(index)].get();
}

int QV_DirectoryItem::numberOfChildren()
{
    return int(children().size());
}

bool QV_DirectoryItem::hasSubfolders()
{
    if (_children)
        return !_children->empty();
    if (!_hasSubfolders)
        _hasSubfolders = QV_FolderItemListing::hasSubfolders(_url.toLocalFile());
    return *_hasSubfolders;
}

QString QV_DirectoryItem::name() const
{
    if (_isVolume && !_volumeName.isEmpty())
        return _volumeName;
    QString path = QV_FolderItemListing::withoutTrailingSlash(_url.toLocalFile());
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QIcon QV_DirectoryItem::icon() const
{
    static QFileIconProvider provider;
    if (_isVolume)
        return provider.icon(QFileIconProvider::Drive);
    return provider.icon(QFileInfo(_url.toLocalFile()));
}

int QV_DirectoryItem::indexOfChild(const QV_DirectoryItem* child) const
{
    // Views ask for parents very often, so the position is stored rather than searched for.
    if (!_children || !child || child->_parent != this)
        return -1;
    int row = child->_row;
    if (row < 0 || row >= int(_children->size()) || (*_children)[size_t(row)].get() != child)
        return -1;
    return row;
}
