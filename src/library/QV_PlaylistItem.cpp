/*
 * Links playlist nodes into a tree; a node added with addChild() learns its parent and its
 * position at once, so neither has to be searched for later.
 */
#include "library/QV_PlaylistItem.h"

QV_PlaylistItem::QV_PlaylistItem(std::shared_ptr<const QV_iTunesPlaylist> dictionary,
                                 QV_PlaylistItem* parent)
    : _playlistDictionary(dictionary ? std::move(dictionary)
                                     : std::make_shared<const QV_iTunesPlaylist>()),
      _parent(parent)
{
}

QV_PlaylistItem* QV_PlaylistItem::addChild(std::unique_ptr<QV_PlaylistItem> child)
{
    child->_parent = this;
    // The size is read before the append, so the first child gets index 0.
    child->_indexInParent = qsizetype(_children.size());
    _children.push_back(std::move(child));
    return _children.back().get();
}

QV_PlaylistItem* QV_PlaylistItem::childAtIndex(qsizetype index) const
{
    if (index < 0 || index >= qsizetype(_children.size()))
        return nullptr;
    return _children[size_t(index)].get();
}
