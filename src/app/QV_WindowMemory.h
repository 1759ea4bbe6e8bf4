#pragma once
// Remembers where the user left the two windows (position and size) and how wide the source
// pane was, in the user defaults, and puts them back at the next start. Written when the program
// quits and whenever a window is hidden, so a player left in the notification area keeps them too.
#include <QObject>
#include <QPointer>

class QSplitter;
class QWidget;

inline constexpr const char* QVMainWindowGeometryKey = "mainWindowGeometry";
inline constexpr const char* QVEqWindowGeometryKey = "eqWindowGeometry";
inline constexpr const char* QVSourcePaneWidthKey = "sourcePaneWidth";

class QV_WindowMemory : public QObject {
    Q_OBJECT
public:
    QV_WindowMemory(QWidget* mainWindow, QWidget* eqWindow, QSplitter* splitView, QObject* parent = nullptr);

    // Before the windows are first shown.
    void restore();
    void store();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> _mainWindow;
    QPointer<QWidget> _eqWindow;
    QPointer<QSplitter> _splitView;
};
