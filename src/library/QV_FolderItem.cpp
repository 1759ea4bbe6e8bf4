#include "library/QV_FolderItem.h"

#include <QApplication>
#include <QFile>

#include <unistd.h>

QV_FolderItem::QV_FolderItem(const QUrl& url, QV_FolderItem* parent) : _parent(parent), _url(url) {}

const std::vector<std::unique_ptr<QV_FolderItem>>& QV_FolderItem::children()
{
    if (!_children)
        setListing(QV_FolderItemListing::list(itemID()));
    return *_children;
}

void QV_FolderItem::setListing(const std::vector<QV_FolderItemListing::Entry>& entries)
{
    if (_children)
        return;
    // The list exists (possibly empty) from here on, so an unreadable folder is not read again.
    _children.emplace();
    _children->reserve(entries.size());
    for (const auto& entry : entries) {
        auto child = std::make_unique<QV_FolderItem>(QUrl::fromLocalFile(entry.path), this);
        child->_hasSubfolders = entry.hasSubfolders;
        child->_row = int(_children->size());
        _children->push_back(std::move(child));
    }
    _hasSubfolders = !_children->empty();
}

QV_FolderItem* QV_FolderItem::childAtIndex(int index)
{
    const auto& list = children();
    if (index < 0 || index >= int(list.size()))
        return nullptr;
    return list[size_t(index)].get();
}

int QV_FolderItem::numberOfChildren()
{
    return int(children().size());
}

void QV_FolderItem::resetChildren()
{
    _children.reset();
    _hasSubfolders.reset();
}

bool QV_FolderItem::hasSubfolders()
{
    if (_children)
        return !_children->empty();
    if (!_hasSubfolders)
        _hasSubfolders = QV_FolderItemListing::hasSubfolders(itemID());
    return *_hasSubfolders;
}

bool QV_FolderItem::isReachable() const
{
    return access(QFile::encodeName(itemID()).constData(), R_OK) == 0;
}

QString QV_FolderItem::itemID() const
{
    return QV_FolderItemListing::withoutTrailingSlash(_url.toLocalFile());
}

QString QV_FolderItem::itemName() const
{
    QString path = itemID();
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QFont QV_FolderItem::itemFont() const
{
    QFont font = QApplication::font();
    // A slant of 0.2 is what an oblique face gives.
    if (!isReachable())
        font.setStyle(QFont::StyleOblique);
    return font;
}

QColor QV_FolderItem::itemColor() const
{
    // Dark grey is one-third white.
    return isReachable() ? QColor(Qt::black) : QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
}

int QV_FolderItem::indexOfChild(const QV_FolderItem* child) const
{
    // Views ask for parents very often, so the position is stored rather than searched for.
    if (!_children || !child || child->_parent != this)
        return -1;
    int row = child->_row;
    if (row < 0 || row >= int(_children->size()) || (*_children)[size_t(row)].get() != child)
        return -1;
    return row;
}
