#pragma once
// The songs of the track list as the model of the main window's track table: the content (every
// record of the list), the filter (the search text), the rows (the content records that pass the
// filter, in content order) and the sort list that orders the content. It shows each row's playing
// and settings marks, its texts and its length, and marks the sorted column's header. It knows no
// widget: the track list's table driver shows it.
//
// Main thread only.
#include "library/record/QV_TrackRecord.h"
#include "settings/QV_SortDescriptor.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <unordered_map>

class QV_TrackListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The table's columns; each column's identifier is the record key it shows and sorts by.
    // The file-name column tells songs of the same title apart; it starts hidden and is not
    // sorted by (its identifier is no record key).
    enum Column { PlayingColumn, SettingsColumn, TitleColumn, ArtistColumn, AlbumColumn,
                  LengthColumn, FileNameColumn, ColumnCount };
    static QString columnIdentifier(int column);
    // The column whose identifier is key, or -1.
    static int columnWithIdentifier(const QString& key);
    static bool isSortableColumn(int column);

    explicit QV_TrackListModel(QObject* parent = nullptr);

    const QList<QV_Track>& content() const { return _content; }
    const QList<QV_Track>& arrangedObjects() const { return _rows; }
    QV_Track recordAtRow(int row) const;
    // The row that shows record, or -1.
    int rowOfRecord(const QV_Track& record) const { return int(_rows.indexOf(record)); }
    // The first row whose record is marked playing, or -1.
    int playingRow() const;

    // Replaces the content; the filter stays, so the search text applies to the new list.
    void setContent(QList<QV_Track> content);
    // Filters on title, artist or album containing the text, without regard to case or
    // diacritics.
    void setFilterText(const QString& text);

    // The sort list (first pair primary). Setting a non-empty one sorts the content and marks
    // the primary pair's column; an empty one leaves the rows as they are.
    const QList<QV_SortDescriptor>& sortDescriptors() const { return _sortDescriptors; }
    void setSortDescriptors(const QList<QV_SortDescriptor>& descriptors);
    // The sort list after a click on column's header: that column first, or its direction
    // reversed if it is first already; earlier pairs stay behind it as tie-breakers.
    QList<QV_SortDescriptor> sortDescriptorsAfterClickOn(int column) const;
    int highlightedColumn() const { return _highlightedColumn; }

    // Marks the records of the file `inode` as playing, every other row as not (a null inode:
    // nothing plays), and redraws the playing marks.
    void markPlayingInode(const QString& inode);
    // Sets "hasSettings" on every content record of the file `inode`, and redraws the marks.
    void markSettingsOfInode(const QString& inode, bool hasSettings);
    // A record plays when its file is the current track's file. Records whose file could not be
    // read share the placeholder inode, which names no file: they never count as playing.
    static bool refersToPlayingFile(const QV_Track& record, const QString& playingInode);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct FoldedFields {
        QString title, artist, album;
    };
    const FoldedFields& foldedFields(const QV_Track& record);
    void deriveRows();
    void markHeader(const QV_SortDescriptor& primary);
    void redrawColumn(Column column);

    QList<QV_Track> _content;
    QList<QV_Track> _rows;
    QString _filterText;
    // Search-folded title, artist and album per record, made on first use by a search.
    std::unordered_map<const QV_TrackRecord*, FoldedFields> _foldedFields;
    QList<QV_SortDescriptor> _sortDescriptors;
    QStringList _headerTitles;
    int _highlightedColumn = -1;
};
