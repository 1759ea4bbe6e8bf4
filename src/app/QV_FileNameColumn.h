#pragma once
// The track table's file-name column, hidden until the user shows it with "Show File Names"
// (in the View menu and the table header's context menu); the choice is remembered.
#include <QAction>
#include <QObject>
#include <QPointer>

class QAction;
class QTableView;

inline constexpr const char* QVShowFileNamesKey = "showFileNames";

class QV_FileNameColumn : public QObject {
    Q_OBJECT
public:
    QV_FileNameColumn(QTableView* table, QObject* parent = nullptr);
    QAction* showAction() const { return _show; }
    // Shows or hides the column as remembered; once the table has its model.
    void restore() { apply(_show->isChecked()); }

private:
    void apply(bool shown);

    QPointer<QTableView> _table;
    QAction* _show;
};
