#pragma once
// One node of the playlist tree: a playlist or a playlist folder of the iTunes library. The node
// owns its children; its parent is a back reference. The playlist's dictionary is immutable
// library data, so the node holds it by shared reference: a copy that costs nothing.
#include "library/QV_iTunesLibrary.h"

#include <QString>

#include <memory>
#include <vector>

class QV_PlaylistItem {
public:
    // initWithDictionary:parent: — a node with no children.
    QV_PlaylistItem(std::shared_ptr<const QV_iTunesPlaylist> dictionary, QV_PlaylistItem* parent);

    // Appends child (whose parent must be this node) and returns it.
    QV_PlaylistItem* addChild(std::unique_ptr<QV_PlaylistItem> child);
    QV_PlaylistItem* childAtIndex(qsizetype index) const;
    qsizetype numberOfChildren() const { return qsizetype(_children.size()); }
    const std::vector<std::unique_ptr<QV_PlaylistItem>>& children() const { return _children; }
    QV_PlaylistItem* parent() const { return _parent; }
    const QV_iTunesPlaylist& playlistDictionary() const { return *_playlistDictionary; }

    // "Playlist Persistent ID" and "Name".
    QString itemID() const { return _playlistDictionary->persistentID; }
    QString itemName() const { return _playlistDictionary->name; }

    // This node's index among its parent's children (or in the root list), set by whoever adds it.
    qsizetype indexInParent() const { return _indexInParent; }
    void setIndexInParent(qsizetype index) { _indexInParent = index; }

private:
    std::shared_ptr<const QV_iTunesPlaylist> _playlistDictionary;
    QV_PlaylistItem* _parent = nullptr;
    std::vector<std::unique_ptr<QV_PlaylistItem>> _children;
    qsizetype _indexInParent = 0;
};
