#pragma once
// Drives the main window's track table for the track list: makes the list's model the table's,
// sets its columns up, turns header clicks and the table's action (double-click or Return) into
// signals, keeps typing in the table from jumping to a row, and does what the list asks of the
// view: selection, scrolling, disabling during a load (giving the keyboard focus back after it)
// and the busy cursor.
//
// Main thread only. Without a table every call does nothing (selectedRow() is -1).
#include "library/record/QV_TrackRecord.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTableView;
class QWidget;
class QV_TrackListModel;

class QV_TrackTableDriver : public QObject {
    Q_OBJECT
public:
    explicit QV_TrackTableDriver(QV_TrackListModel* model, QObject* parent = nullptr);
    ~QV_TrackTableDriver() override;

    QTableView* tableView() const;
    // Makes the model the table's; wires header clicks, double-click and Return.
    void setTableView(QTableView* table);

    // The busy cursor (the pointer with a small clock, "still usable") while a load runs.
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // Disabling moves the keyboard focus away; enabling gives it back to the table when it had it,
    // unless the user has put it somewhere else meanwhile (the window stays usable during a scan).
    void setTableEnabled(bool enabled);

    void scrollRowToVisible(int row);
    // Scrolls a row that is not visible into the middle part of the view: half a view's rows past
    // it are brought in, towards the direction it lies in. A visible row stays where it is.
    void scrollRowIntoMiddle(int row);

    // The selected row, or -1.
    int selectedRow() const;
    void deselectAll();
    // Runs rearrange (a sort, a search that resets the model) and selects the selected song again
    // where it is still shown, as a list controller keeps its selected objects.
    void keepSelectionAcross(const std::function<void()>& rearrange);

signals:
    // A click on the header of column.
    void headerClicked(int column);
    // The table's action: a double-click or Return.
    void actionTriggered();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setColumnWidths();

    QV_TrackListModel* _model;
    QPointer<QTableView> _table;
    bool _busy = false;
    bool _tableHadFocus = false;
    // Where the keyboard focus went when the table was disabled for a load.
    QPointer<QWidget> _focusTakenBy;
};
