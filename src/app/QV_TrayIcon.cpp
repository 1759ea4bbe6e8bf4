/*
 * Offers the caller's actions in a tray menu. The play/pause action is put in the menu itself, so
 * its title and state follow along, while the show and quit items are new actions that trigger the
 * caller's through guarded pointers. install() makes the icon at most once.
 */
#include "app/QV_TrayIcon.h"

#include "platform/images/QV_Images.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

QV_TrayIcon::QV_TrayIcon(QAction* showMainWindow, QAction* playPause, QAction* quit, QObject* parent)
    : QObject(parent), _showMainWindow(showMainWindow), _quit(quit), _playPauseAction(playPause)
{
    // The menu is built whether or not there is a tray, so its actions behave the same everywhere.
    _menu = new QMenu();
    _showAction = _menu->addAction(tr("Show Main Window"));
    if (playPause)
        _menu->addAction(playPause);
    _menu->addSeparator();
    _quitAction = _menu->addAction(tr("Quit"));
    connect(_showAction, &QAction::triggered, this, [this] {
        if (_showMainWindow)
            _showMainWindow->trigger();
    });
    connect(_quitAction, &QAction::triggered, this, [this] {
        if (_quit)
            _quit->trigger();
    });
}

QV_TrayIcon::~QV_TrayIcon()
{
    // The icon goes first because it still refers to the menu. Neither has a parent, and
    // setContextMenu() takes no ownership, so both are deleted here.
    delete _icon;
    delete _menu;
}

bool QV_TrayIcon::install()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    QApplication::setQuitOnLastWindowClosed(!available);
    // A repeated call makes no second icon and just reports whether one exists.
    if (!available || _icon)
        return _icon != nullptr;
    _icon = new QSystemTrayIcon(QV_Images::icon(QStringLiteral("quaverly")));
    _icon->setToolTip(QStringLiteral("Quaverly"));
    _icon->setContextMenu(_menu);
    connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            _showAction->trigger();
    });
    _icon->show();
    return true;
}
