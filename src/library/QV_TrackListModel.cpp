/*
 * Backs the track table with two lists of shared records: the full content and the rows, which are
 * the part of the content that passes the filter, in the same order. Sorting reorders the content
 * and then derives the rows again, so a filter typed later still yields sorted rows. Playing and
 * settings marks are written into the records themselves and announced by redrawing one column,
 * without a model reset. Column identifiers double as sort keys, which ties a header click, the
 * sort list and the highlighted header together.
 */
#include "library/QV_TrackListModel.h"

#include "library/QV_SearchFolding.h"
#include "library/QV_TrackSorting.h"
#include "ui/QV_DisplayValues.h"
#include "ui/QV_TableHeaderCell.h"

namespace {

// The leading spaces set the arrow off from the title; isSortMarkChar counts spaces as part of the
// mark, so stripping removes the gap too.
const QString ascendingMark = QStringLiteral("  \u25B2");
const QString descendingMark = QStringLiteral("  \u25BC");

bool isSortMarkChar(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x25B2) || c == QChar(0x25BC);
}

QString strippedOfSortMarks(const QString& title)
{
    // Trims from both ends only, so the space inside "File Name" survives. A title made up of
    // nothing but marks and spaces comes out empty, because begin stops at end.
    qsizetype begin = 0, end = title.size();
    while (begin < end && isSortMarkChar(title[begin]))
        ++begin;
    while (end > begin && isSortMarkChar(title[end - 1]))
        --end;
    return title.mid(begin, end - begin);
}

} // namespace

QString QV_TrackListModel::columnIdentifier(int column)
{
    // These strings are compared with the keys of the sort descriptors, so changing one here also
    // changes which header a stored sort marks.
    switch (column) {
    case PlayingColumn: return QVTrackKey::isPlaying;
    case SettingsColumn: return QVTrackKey::hasSettings;
    case TitleColumn: return QVTrackKey::title;
    case ArtistColumn: return QVTrackKey::artist;
    case AlbumColumn: return QVTrackKey::album;
    case LengthColumn: return QVTrackKey::durationSeconds;
    case FileNameColumn: return QStringLiteral("fileName");
    default: return QString();
    }
}

int QV_TrackListModel::columnWithIdentifier(const QString& key)
{
    for (int column = 0; column < ColumnCount; ++column)
        if (columnIdentifier(column) == key)
            return column;
    // Reached for a key that belongs to no column; callers must test for -1 before indexing with
    // the result.
    return -1;
}

bool QV_TrackListModel::isSortableColumn(int column)
{
    // A range test, so it depends on the order of the column enum: whatever is placed between
    // TitleColumn and LengthColumn becomes sortable.
    return column >= TitleColumn && column <= LengthColumn;
}

QV_TrackListModel::QV_TrackListModel(QObject* parent)
    : QAbstractTableModel(parent),
      _headerTitles({QString(), QString(), tr("Title"), tr("Artist"), tr("Album"), tr("Time"), tr("File Name")})
{
}

QV_Track QV_TrackListModel::recordAtRow(int row) const
{
    // An out-of-range row, including the -1 of an invalid index, gives a null record, which data()
    // relies on.
    return row >= 0 && row < _rows.size() ? _rows[row] : QV_Track();
}

int QV_TrackListModel::playingRow() const
{
    // Rows are positions after sorting and filtering. When a file is listed twice both records can
    // be marked, and the topmost one is returned.
    for (qsizetype row = 0; row < _rows.size(); ++row)
        if (_rows[row]->isPlaying())
            return int(row);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Content, filter and rows

void QV_TrackListModel::setContent(QList<QV_Track> content)
{
    beginResetModel();
    _content = std::move(content);
    // The cache is keyed by record address. Once the old records are released a new one may reuse
    // an address, and would then be searched by the old song's text.
    _foldedFields.clear();
    // The current filter applies to the new content at once, but no sorting happens here: the rows
    // keep the order given until setSortDescriptors runs.
    deriveRows();
    endResetModel();
}

void QV_TrackListModel::setFilterText(const QString& text)
{
    beginResetModel();
    _filterText = text;
    deriveRows();
    endResetModel();
}

const QV_TrackListModel::FoldedFields& QV_TrackListModel::foldedFields(const QV_Track& record)
{
    // Folds a record's three fields the first time a filter needs them and reuses them for later
    // keystrokes. A title, artist or album changed afterwards is not noticed until setContent
    // clears the cache.
    auto it = _foldedFields.find(record.get());
    if (it == _foldedFields.end())
        it = _foldedFields.emplace(record.get(), FoldedFields{qvFoldedForSearch(record->title()),
                                                              qvFoldedForSearch(record->artist()),
                                                              qvFoldedForSearch(record->album())})
                 .first;
    return it->second;
}

void QV_TrackListModel::deriveRows()
{
    if (_filterText.isEmpty()) {
        _rows = _content;
        return;
    }
    // The needle must be folded the same way as the fields, or case and diacritics would keep
    // equal words from matching.
    const QString needle = qvFoldedForSearch(_filterText);
    QList<QV_Track> rows;
    for (const QV_Track& record : _content) {
        const FoldedFields& f = foldedFields(record);
        if (f.title.contains(needle) || f.artist.contains(needle) || f.album.contains(needle))
            rows.append(record);
    }
    _rows = std::move(rows);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void QV_TrackListModel::setSortDescriptors(const QList<QV_SortDescriptor>& descriptors)
{
    _sortDescriptors = descriptors;
    // An empty list is stored, but the rows keep their present order and the header its present
    // mark.
    if (descriptors.isEmpty())
        return;
    beginResetModel();
    // Sorts the content rather than the rows, so that songs hidden by the filter are in the right
    // place when it is cleared.
    qvSortTracks(_content, _sortDescriptors);
    deriveRows();
    endResetModel();
    markHeader(descriptors.first());
}

QList<QV_SortDescriptor> QV_TrackListModel::sortDescriptorsAfterClickOn(int column) const
{
    // Only computes the new list; nothing is sorted until it is passed to setSortDescriptors. From
    // title, artist (both ascending), a click on Artist gives artist, title; a second click gives
    // artist descending, title.
    const QString key = columnIdentifier(column);
    QList<QV_SortDescriptor> list = _sortDescriptors;
    if (!list.isEmpty() && list.first().key == key) {
        list.first().ascending = !list.first().ascending;
    } else {
        // Removing the key from its lower place keeps each clicked column in the list once, while
        // the other columns stay on as tie-breakers.
        list.removeIf([&](const QV_SortDescriptor& d) { return d.key == key; });
        list.prepend(QV_SortDescriptor{key, true});
    }
    return list;
}

void QV_TrackListModel::markHeader(const QV_SortDescriptor& primary)
{
    // A sort no column shows (the list's own "order") highlights none: the rows are in list order.
    const int column = columnWithIdentifier(primary.key);
    if (column < 0 || !isSortableColumn(column)) {
        _highlightedColumn = -1;
        emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
        return;
    }
    // The old mark is stripped first so that marks do not pile up: "Title  ▲" becomes "Title",
    // then "Title  ▼".
    _headerTitles[column] =
        strippedOfSortMarks(_headerTitles[column]) + (primary.ascending ? ascendingMark : descendingMark);
    _highlightedColumn = column;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// ---------------------------------------------------------------------------------------------
// The playing and settings marks

bool QV_TrackListModel::refersToPlayingFile(const QV_Track& record, const QString& playingInode)
{
    // Records whose file could not be read all share the placeholder inode, so matching on it
    // would mark unrelated songs. A null inode matches nothing.
    return !playingInode.isNull() && playingInode != QV_TrackRecord::placeholderInode &&
           record->inode() == playingInode;
}

void QV_TrackListModel::markPlayingInode(const QString& inode)
{
    // One pass both sets and clears the mark, so a null inode removes it from the rows.
    for (const QV_Track& record : _rows)
        record->setIsPlaying(refersToPlayingFile(record, inode));
    redrawColumn(PlayingColumn);
}

void QV_TrackListModel::markSettingsOfInode(const QString& inode, bool hasSettings)
{
    // The list may hold several records of the file: the same song listed twice, or the records
    // of a list rebuilt since the song started. Settings are keyed by the file, so each shows it.
    for (const QV_Track& record : _content)
        if (refersToPlayingFile(record, inode))
            record->setHasSettings(hasSettings);
    redrawColumn(SettingsColumn);
}

void QV_TrackListModel::redrawColumn(Column column)
{
    // With no rows the last index would be row -1, which is invalid.
    if (!_rows.isEmpty())
        emit dataChanged(index(0, column), index(int(_rows.size()) - 1, column));
}

// ---------------------------------------------------------------------------------------------
// Table model

int QV_TrackListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so any valid parent must report zero.
    return parent.isValid() ? 0 : int(_rows.size());
}

int QV_TrackListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QV_TrackListModel::data(const QModelIndex& index, int role) const
{
    const QV_Track record = recordAtRow(index.row());
    if (!record)
        return {};
    switch (index.column()) {
    case PlayingColumn:
        if (role == Qt::DecorationRole)
            return QV_DisplayValues::icon(QV_DisplayValues::playingImageName(record->value(QVTrackKey::isPlaying)));
        break;
    case SettingsColumn:
        if (role == Qt::DecorationRole)
            return QV_DisplayValues::icon(QV_DisplayValues::settingsImageName(record->value(QVTrackKey::hasSettings)));
        break;
    case TitleColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return record->title();
        break;
    case ArtistColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return record->artist();
        break;
    case AlbumColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return record->album();
        break;
    case LengthColumn:
        if (role == Qt::DisplayRole)
            return QV_DisplayValues::lengthText(record->value(QVTrackKey::durationSeconds));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case FileNameColumn:
        // The cell shows the bare file name and the tooltip the full local path; a record without
        // a URL shows neither.
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && record->fileURL())
            return role == Qt::DisplayRole ? record->fileURL()->fileName() : record->fileURL()->toLocalFile();
        break;
    default:
        break;
    }
    return {};
}

QVariant QV_TrackListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // Only the sorted column shows its mark; others show their plain titles.
        const QString& title = _headerTitles[section];
        // A column sorted earlier still has its arrow in the stored title, so it is stripped here
        // on display.
        return section == _highlightedColumn ? title : strippedOfSortMarks(title);
    }
    if (role == QV_TableHeaderCell::HighlightedRole)
        return section == _highlightedColumn;
    return {};
}

bool QV_TrackListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    _headerTitles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags QV_TrackListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
