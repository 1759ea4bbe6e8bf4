#pragma once
// Keyboard and screen-reader access to both windows: every control can be reached with Tab in
// the order it is seen (transport first, then the sources, the search field and the song table,
// which Tab leaves), a focused button is pressed with Space or Return like any desktop button
// (Up and Down choose between the source tabs' segments),
// and every control has a name and, for the sliders and the position bar, a value in the user's
// own units.
#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QAbstractItemView;
class QWidget;
class QV_EqualizerWindow;
class QV_MainWindow;
class QV_NavigationView;
class QV_SeekButton;
class QV_TransportView;

class QV_KeyboardAccess : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QV_MainWindow* mainWindow;
        QV_TransportView* transport;
        QV_NavigationView* positionBar;
        QV_SeekButton* back;
        QV_SeekButton* forward;
        QAbstractButton* shuffle;
        QV_EqualizerWindow* eqWindow;
    };
    explicit QV_KeyboardAccess(const Parts& parts, QObject* parent = nullptr);

private:
    void nameControls();
    void followValues();
    void orderTabs();
    void makeFocusable(QWidget* widget);
    bool chooseNeighbour(QAbstractButton* button, int step);
    bool chooseInSourceList(QAbstractItemView* view, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Parts _p;
};
