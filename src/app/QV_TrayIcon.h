#pragma once
// The player's icon in the desktop's notification area, so a player whose windows are closed
// stays within reach: its menu shows the main window, plays or pauses, and quits. Where the
// desktop has no such area there is no icon, and closing the main window quits the program
// instead, since nothing would be left to bring it back.
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;

class QV_TrayIcon : public QObject {
    Q_OBJECT
public:
    // showMainWindow: the action that brings the main window forward (the Window menu's item);
    // playPause: the playback core's play/pause command (its title says Play or Pause); quit:
    // the application menu's Quit.
    QV_TrayIcon(QAction* showMainWindow, QAction* playPause, QAction* quit, QObject* parent = nullptr);
    ~QV_TrayIcon() override;

    // Shows the icon when the desktop has a notification area and decides whether closing the
    // windows ends the program. Returns whether the icon is shown.
    bool install();
    bool isInstalled() const { return _icon != nullptr; }
    QMenu* menu() const { return _menu; }
    QAction* showMainWindowAction() const { return _showAction; }
    QAction* playPauseAction() const { return _playPauseAction; }
    QAction* quitAction() const { return _quitAction; }

private:
    QPointer<QAction> _showMainWindow;
    QPointer<QAction> _quit;
    QMenu* _menu = nullptr;
    QAction* _showAction = nullptr;
    QPointer<QAction> _playPauseAction;
    QAction* _quitAction = nullptr;
    QSystemTrayIcon* _icon = nullptr;
};
