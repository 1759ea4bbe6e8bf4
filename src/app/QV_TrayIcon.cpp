#include "app/QV_TrayIcon.h"

#include "platform/images/QV_Images.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

QV_TrayIcon::QV_TrayIcon(QAction* showMainWindow, QAbstractButton* playPause, QAction* quit, QObject* parent)
    : QObject(parent), _showMainWindow(showMainWindow), _playPause(playPause), _quit(quit)
{
    // The menu is built whether or not there is a tray, so its actions behave the same everywhere.
    _menu = new QMenu();
    _showAction = _menu->addAction(tr("Show Main Window"));
    _playPauseAction = _menu->addAction(tr("Play"));
    _menu->addSeparator();
    _quitAction = _menu->addAction(tr("Quit"));
    connect(_showAction, &QAction::triggered, this, [this] {
        if (_showMainWindow)
            _showMainWindow->trigger();
    });
    connect(_playPauseAction, &QAction::triggered, this, [this] {
        if (_playPause && _playPause->isEnabled())
            _playPause->click();
    });
    connect(_quitAction, &QAction::triggered, this, [this] {
        if (_quit)
            _quit->trigger();
    });
    // The title says what choosing it does now.
    connect(_menu, &QMenu::aboutToShow, this, &QV_TrayIcon::updatePlayPauseTitle);
    if (_playPause)
        connect(_playPause, &QAbstractButton::toggled, this, &QV_TrayIcon::updatePlayPauseTitle);
    updatePlayPauseTitle();
}

QV_TrayIcon::~QV_TrayIcon()
{
    delete _icon;
    delete _menu;
}

bool QV_TrayIcon::install()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    QApplication::setQuitOnLastWindowClosed(!available);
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

void QV_TrayIcon::updatePlayPauseTitle()
{
    const bool playing = _playPause && _playPause->isChecked();
    _playPauseAction->setText(playing ? tr("Pause") : tr("Play"));
    _playPauseAction->setEnabled(_playPause && _playPause->isEnabled());
}
