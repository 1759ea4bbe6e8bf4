#include "library/QV_TrackTableDriver.h"

#include "library/QV_TrackListModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

QV_TrackTableDriver::QV_TrackTableDriver(QV_TrackListModel* model, QObject* parent)
    : QObject(parent), _model(model)
{
}

QV_TrackTableDriver::~QV_TrackTableDriver()
{
    if (_busy)
        QGuiApplication::restoreOverrideCursor();
}

QTableView* QV_TrackTableDriver::tableView() const
{
    return _table;
}

void QV_TrackTableDriver::setTableView(QTableView* table)
{
    if (_table)
        _table->removeEventFilter(this);
    _table = table;
    if (!table)
        return;
    table->setModel(_model);
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setHighlightSections(false);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, &QV_TrackTableDriver::headerClicked);
    connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { emit actionTriggered(); });
    table->installEventFilter(this);
    setColumnWidths();
}

void QV_TrackTableDriver::setColumnWidths()
{
    // Narrow mark columns, a length column that fits "999:59", the texts sharing the rest; the
    // window layout may set its own widths afterwards.
    QHeaderView* header = _table->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column : {QV_TrackListModel::PlayingColumn, QV_TrackListModel::SettingsColumn}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 24);
    }
    header->resizeSection(QV_TrackListModel::LengthColumn, 60);
    for (int column : {QV_TrackListModel::TitleColumn, QV_TrackListModel::ArtistColumn,
                       QV_TrackListModel::AlbumColumn, QV_TrackListModel::FileNameColumn})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    header->setSectionHidden(QV_TrackListModel::FileNameColumn, true);
}

bool QV_TrackTableDriver::eventFilter(QObject* watched, QEvent* event)
{
    // The event type first: the table also sends events while it is being destroyed, when it
    // must not be looked at as a table any more.
    if (event->type() != QEvent::KeyPress || watched != _table)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        emit actionTriggered();
        return true;
    }
    // Typing in the table never jumps to a row: printable keys go on to the window (the
    // transport's keys) as if the table did not take them.
    const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable) {
        if (QWidget* parent = _table->parentWidget())
            QCoreApplication::sendEvent(parent, event);
        return true;
    }
    return false;
}

void QV_TrackTableDriver::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    // The table is disabled while busy, and a disabled widget shows no cursor of its own: the
    // busy cursor is the application's.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void QV_TrackTableDriver::setTableEnabled(bool enabled)
{
    if (!_table)
        return;
    if (!enabled) {
        if (_table->testAttribute(Qt::WA_ForceDisabled))
            return; // a load that replaces another: the focus was noted by the first
        _tableHadFocus = _table->hasFocus();
        _table->setEnabled(false);
        _focusTakenBy = QApplication::focusWidget();
        return;
    }
    _table->setEnabled(true);
    if (_tableHadFocus && QApplication::focusWidget() == _focusTakenBy)
        _table->setFocus(Qt::OtherFocusReason);
    _tableHadFocus = false;
    _focusTakenBy = nullptr;
}

void QV_TrackTableDriver::scrollRowToVisible(int row)
{
    if (_table && row >= 0 && row < _model->rowCount())
        _table->scrollTo(_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

void QV_TrackTableDriver::scrollRowIntoMiddle(int row)
{
    if (row < 0 || !_table)
        return;
    const int rowCount = _model->rowCount();
    const int first = std::max(0, _table->rowAt(0));
    int last = _table->rowAt(_table->viewport()->height() - 1);
    if (last < 0)
        last = rowCount - 1;
    const int visibleCount = last - first + 1;
    if (row >= first && row < first + visibleCount)
        return;
    const int half = visibleCount / 2;
    scrollRowToVisible(row < first ? std::max(0, row - half) : std::min(rowCount - 1, row + half));
}

int QV_TrackTableDriver::selectedRow() const
{
    if (!_table || !_table->selectionModel())
        return -1;
    const QModelIndexList selected = _table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return -1;
    const int row = selected.last().row();
    return row < _model->rowCount() ? row : -1;
}

void QV_TrackTableDriver::deselectAll()
{
    if (_table && _table->selectionModel())
        _table->selectionModel()->clearSelection();
}

void QV_TrackTableDriver::keepSelectionAcross(const std::function<void()>& rearrange)
{
    const QV_Track selected = _model->recordAtRow(selectedRow());
    rearrange();
    if (!selected || !_table)
        return;
    const int row = _model->rowOfRecord(selected);
    if (row >= 0)
        _table->selectRow(row);
}
