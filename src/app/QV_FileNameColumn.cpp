/*
 * Ties one checkable action to a saved setting and to the visibility of one table column: a toggle
 * stores the choice first, then hides or shows the section.
 */
#include "app/QV_FileNameColumn.h"

#include "library/QV_TrackListModel.h"
#include "platform/defaults/QV_UserDefaults.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

QV_FileNameColumn::QV_FileNameColumn(QTableView* table, QObject* parent)
    : QObject(parent), _table(table), _show(new QAction(tr("Show File Names"), this))
{
    _show->setCheckable(true);
    // Set before the connection below, so reading the saved state neither writes it back nor
    // touches the header.
    _show->setChecked(QV_UserDefaults::standardUserDefaults().boolForKey(QVShowFileNamesKey));
    connect(_show, &QAction::toggled, this, [this](bool shown) {
        QV_UserDefaults::standardUserDefaults().setBoolForKey(shown, QVShowFileNamesKey);
        apply(shown);
    });
    if (table) {
        table->horizontalHeader()->setContextMenuPolicy(Qt::ActionsContextMenu);
        table->horizontalHeader()->addAction(_show);
    }
}

void QV_FileNameColumn::apply(bool shown)
{
    if (_table)
        _table->horizontalHeader()->setSectionHidden(QV_TrackListModel::FileNameColumn, !shown);
}
