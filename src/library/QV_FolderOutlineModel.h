#pragma once
// The item model of a one-column folder outline over lazily listed folder items (Item derives
// from QV_LazyFolderItem<Item>), shared by the folder tab and the directory browser. The top
// level is _rootItemArray; a folder's rows appear once its subfolders are listed, which the view
// asks for through fetchMore. How and when a listing runs (and what the outline shows meanwhile)
// is the subclass's: it answers isListingPending() and startListing(), and hands the result to
// installListing(). Main thread only.
#include "library/QV_FolderItemListing.h"
#include "ui/QV_ListStyle.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTreeView>

#include <memory>
#include <vector>

template <class Item>
class QV_FolderOutlineModel : public QAbstractItemModel {
public:
    const std::vector<std::unique_ptr<Item>>& rootItemArray() const { return _rootItemArray; }

    Item* itemForIndex(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<Item*>(index.internalPointer()) : nullptr;
    }

    // The model index of an item (invalid for none).
    QModelIndex indexForItem(Item* item) const
    {
        if (!item)
            return {};
        int row = -1;
        if (Item* parent = item->parent()) {
            row = parent->indexOfChild(item);
        } else {
            for (size_t i = 0; i < _rootItemArray.size(); ++i)
                if (_rootItemArray[i].get() == item)
                    row = int(i);
        }
        return row < 0 ? QModelIndex() : createIndex(row, 0, item);
    }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (column != 0 || row < 0)
            return {};
        if (!parent.isValid()) {
            if (row >= int(_rootItemArray.size()))
                return {};
            return createIndex(row, 0, _rootItemArray[size_t(row)].get());
        }
        Item* item = itemForIndex(parent);
        if (!item || row >= item->listedChildCount())
            return {};
        return createIndex(row, 0, item->childAtIndex(row));
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        Item* item = itemForIndex(child);
        return item ? indexForItem(item->parent()) : QModelIndex();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return int(_rootItemArray.size());
        if (parent.column() != 0)
            return 0;
        Item* item = itemForIndex(parent);
        return item ? item->listedChildCount() : 0;
    }

    int columnCount(const QModelIndex& = {}) const override { return 1; }

    bool hasChildren(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return true;
        Item* item = itemForIndex(parent);
        return item && item->hasSubfolders();
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        Item* item = itemForIndex(parent);
        return item && !item->isListed() && !isListingPending(item);
    }

    void fetchMore(const QModelIndex& parent) override
    {
        Item* item = itemForIndex(parent);
        if (!item || item->isListed() || isListingPending(item))
            return;
        startListing(item);
    }

protected:
    explicit QV_FolderOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

    // Whether a background listing of item is running.
    virtual bool isListingPending(Item* item) const = 0;
    // Starts listing item (not listed, no listing of it running) in the background.
    virtual void startListing(Item* item) = 0;

    // Gives item its subfolders and tells the views about the new rows. Does nothing when item is
    // already listed.
    void installListing(Item* item, const std::vector<QV_FolderItemListing::Entry>& entries)
    {
        if (item->isListed())
            return;
        QModelIndex parent = indexForItem(item);
        if (entries.empty()) {
            item->setListing(entries);
            // The folder's subfolders went away since it was first looked at: redraw its row.
            emit dataChanged(parent, parent);
            return;
        }
        beginInsertRows(parent, 0, int(entries.size()) - 1);
        item->setListing(entries);
        endInsertRows();
    }

    // Installs this model in view with the program's row look (flat blue selection, white text
    // in it), one row selected at a time; selectionDidChange runs whenever the selection changes.
    template <class Slot>
    void installInOutlineView(QTreeView* view, Slot selectionDidChange)
    {
        view->setModel(this);
        QV_ListStyle::install(view);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Thousands of subfolders scroll smoothly only when rows need not be measured one by one.
        view->setUniformRowHeights(true);
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, selectionDidChange);
    }

    std::vector<std::unique_ptr<Item>> _rootItemArray;
};
