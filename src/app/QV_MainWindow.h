#pragma once
// The main window's layout: the transport area across the top, below it a split view with the
// source pane (QV_SourceTabView) on the left and the track area on the right (search field,
// track table, song count), and the one-line error field at the bottom. Above that field a line
// appears while the settings or the practice journal cannot be saved (QV_WriteProblems), and
// goes once they can.
//
// The transport area starts as an empty placeholder; setTransportView() puts the real one in
// its place. Closing the window hides it while the desktop has a tray for the player's icon;
// without one, closing it quits (the tray icon decides).
#include <QMainWindow>

class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;
class QV_SourceTabView;

class QV_MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QV_MainWindow(QWidget* parent = nullptr);
    ~QV_MainWindow() override;

    QWidget* transportView() const { return _transportView; }
    // Replaces the transport area (the old widget is deleted); the window takes ownership.
    void setTransportView(QWidget* view);
    // A panel that shows between the transport area and the lists (the loop editor).
    void addPanelBelowTransport(QWidget* panel);

    QSplitter* splitView() const { return _splitView; }
    QV_SourceTabView* sourceTabView() const { return _sourceTabView; }
    QLineEdit* searchField() const { return _searchField; }
    QTableView* trackTableView() const { return _trackTableView; }
    QLabel* trackCountField() const { return _trackCountField; }
    QLabel* errorField() const { return _errorField; }
    QLabel* saveProblemField() const { return _saveProblemField; }

private:
    QWidget* buildTrackArea();
    void showSaveProblem();

    QWidget* _transportView = nullptr;
    QSplitter* _splitView = nullptr;
    QV_SourceTabView* _sourceTabView = nullptr;
    QLineEdit* _searchField = nullptr;
    QTableView* _trackTableView = nullptr;
    QLabel* _trackCountField = nullptr;
    QLabel* _errorField = nullptr;
    QLabel* _saveProblemField = nullptr;
};
