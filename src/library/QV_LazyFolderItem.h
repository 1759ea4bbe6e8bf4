#pragma once
// A folder node whose subfolders are listed from the disk when first asked for, shared by the
// folder outline's items (QV_FolderItem) and the directory browser's (QV_DirectoryItem). Item is
// the concrete class (it derives from QV_LazyFolderItem<Item>): the children are Items, made with
// Item(url, parent). Main thread only; a listing made elsewhere is installed with setListing().
#include "library/QV_FolderItemListing.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

template <class Item>
class QV_LazyFolderItem {
public:
    // The subfolders, listed (synchronously) on first request: hidden entries, packages, files
    // and symbolic links are left out; natural, case-insensitive name order. A folder that cannot
    // be read gives an empty list and is not read again while the list is kept.
    const std::vector<std::unique_ptr<Item>>& children()
    {
        if (!_children)
            setListing(QV_FolderItemListing::list(nativePath()));
        return *_children;
    }

    Item* childAtIndex(int index)
    {
        const auto& list = children();
        if (index < 0 || index >= int(list.size()))
            return nullptr;
        return list[size_t(index)].get();
    }

    int numberOfChildren() { return int(children().size()); }

    // Whether the subfolders have been listed; what has been listed so far (no disk access).
    bool isListed() const { return _children.has_value(); }
    int listedChildCount() const { return _children ? int(_children->size()) : 0; }

    // Installs a listing made elsewhere (the outlines list off the main thread). Does nothing when
    // the item is already listed.
    void setListing(const std::vector<QV_FolderItemListing::Entry>& entries)
    {
        if (_children)
            return;
        // The list exists (possibly empty) from here on, so an unreadable folder is not read again.
        _children.emplace();
        _children->reserve(entries.size());
        for (const auto& entry : entries) {
            auto child = std::make_unique<Item>(entry.path.fileURL(), self());
            QV_LazyFolderItem& node = *child;
            node._hasSubfolders = entry.hasSubfolders;
            node._row = int(_children->size());
            _children->push_back(std::move(child));
        }
        _hasSubfolders = !_children->empty();
    }

    // Whether the folder has at least one subfolder, known without listing it when its parent's
    // listing said so; otherwise the disk is asked (stopping at the first subfolder) once.
    bool hasSubfolders()
    {
        if (_children)
            return !_children->empty();
        if (!_hasSubfolders)
            _hasSubfolders = QV_FolderItemListing::hasSubfolders(nativePath());
        return *_hasSubfolders;
    }

    QUrl url() const { return _url; }
    Item* parent() const { return _parent; }

    // Position of child among this item's listed children, or -1.
    int indexOfChild(const Item* child) const
    {
        // Views ask for parents very often, so the position is stored rather than searched for.
        if (!_children || !child || child->parent() != self())
            return -1;
        int row = static_cast<const QV_LazyFolderItem&>(*child)._row;
        if (row < 0 || row >= int(_children->size()) || (*_children)[size_t(row)].get() != child)
            return -1;
        return row;
    }

protected:
    // The subfolder list starts absent.
    QV_LazyFolderItem(const QUrl& url, Item* parent) : _parent(parent), _url(url) {}
    ~QV_LazyFolderItem() = default;

    // Forgets the subfolders, so that the next request lists them afresh.
    void resetChildren()
    {
        _children.reset();
        _hasSubfolders.reset();
    }

    // The folder's path as the file system knows it, without a trailing slash (the file-system
    // root stays "/").
    QV_NativePath nativePath() const { return QV_NativePath::fromFileURL(_url).withoutTrailingSlash(); }
    // The last component of nativePath() as text for the user; "/" for the root.
    QString lastPathComponent() const
    {
        const QV_NativePath path = nativePath();
        if (path.bytes() == "/")
            return QStringLiteral("/");
        return QString::fromUtf8(path.fileName());
    }

private:
    Item* self() { return static_cast<Item*>(this); }
    const Item* self() const { return static_cast<const Item*>(this); }

    std::optional<std::vector<std::unique_ptr<Item>>> _children;
    Item* const _parent;
    const QUrl _url;
    // Position in the parent's list, set when the parent lists its children.
    int _row = -1;
    std::optional<bool> _hasSubfolders;
};
