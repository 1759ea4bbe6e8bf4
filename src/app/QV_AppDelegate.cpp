#include "app/QV_AppDelegate.h"

#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "ui/QV_PopoverViewController.h"
#include "ui/QV_Theme.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QSplitter>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

// Silent unless QT_LOGGING_RULES="quaverly.windows.info=true".
Q_LOGGING_CATEGORY(lcWindows, "quaverly.windows", QtWarningMsg)

namespace {
// The windows' background. It is drawn opaque: a translucent top-level window shows whatever
// lies behind it only under a compositor, and shows black without one.

QString setting(const char* key, const QString& fallback)
{
    const QString value = QV_UserDefaults::standardUserDefaults().stringForKey(QLatin1String(key)).trimmed();
    return value.isEmpty() ? fallback : value;
}

bool isInside(const QWidget* widget, const QWidget* ancestor)
{
    return ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}
} // namespace

QString QV_AppDelegate::websiteURL()
{
    return setting(kWebsiteKey, QStringLiteral("https://quaverly.app/"));
}

QString QV_AppDelegate::supportEmail()
{
    return setting(kSupportKey, QStringLiteral("support@quaverly.app"));
}

QString QV_AppDelegate::releasesURL()
{
    return setting(kReleasesKey, QStringLiteral("https://quaverly.app/releases/"));
}

QV_AppDelegate::QV_AppDelegate(QObject* parent) : QObject(parent) {}

QV_AppDelegate::~QV_AppDelegate() = default;

void QV_AppDelegate::setSplitView(QSplitter* splitter)
{
    _splitView = splitter;
    _splitViewObject = splitter;
    if (!splitter)
        return;
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { splitViewDividerMoved(); });
}

void QV_AppDelegate::completeSetup()
{
    QV_NotificationCenter::defaultCenter().addObserver(this, QVApplicationDidFinishLaunching,
                                                       [this] { applicationDidFinishLaunching(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { activeWindowChanged(); });
    // Popover panels are popups: they take the keyboard without becoming the active window, so
    // their showing and hiding is watched directly.
    qApp->installEventFilter(this);
    for (QAction* item : {_mainWindowMenuItem.data(), _eqWindowMenuItem.data()})
        if (item)
            item->setCheckable(true);
    if (_mainWindowMenuItem)
        connect(_mainWindowMenuItem, &QAction::triggered, this, [this] { toggleMainWindow(); });
    if (_eqWindowMenuItem)
        connect(_eqWindowMenuItem, &QAction::triggered, this, [this] { toggleEqWindow(); });
    connectTextFields();
}

void QV_AppDelegate::connectTextFields()
{
    // Every text field of the main window outside the transport area (which handles its own
    // fields) hands the keyboard back to the transport area when the user ends editing with
    // Return. Leaving a field by clicking elsewhere keeps the focus where the user put it.
    if (!_mainWindow)
        return;
    for (QLineEdit* field : _mainWindow->findChildren<QLineEdit*>()) {
        if (isInside(field, _transportView) || !field->parentWidget() ||
            qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            continue;
        connect(field, &QLineEdit::returnPressed, this, [this] { giveFocusToTransport(); });
    }
}

void QV_AppDelegate::colourWindows()
{
    // The application's own window colour on a light desktop; a dark desktop keeps its own, so
    // text, which follows the desktop's theme, stays readable.
    for (QWidget* window : {_mainWindow.data(), _eqWindow.data()}) {
        if (!window)
            continue;
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QV_Theme::windowColour(QApplication::palette(window)));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
}

void QV_AppDelegate::applicationDidFinishLaunching()
{
    colourWindows();
    if (_transportView)
        _transportView->setFocus(Qt::OtherFocusReason);
    // The desktop lists a program's windows itself; there is no window menu to leave them out
    // of. The search field's clear button (Qt's own action, found by its name) empties the
    // field as always, and our handler then hands the keyboard to the transport area.
    if (_searchField) {
        _searchField->setClearButtonEnabled(true);
        if (auto* clear = _searchField->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
            connect(clear, &QAction::triggered, this, &QV_AppDelegate::searchFieldCanceled, Qt::UniqueConnection);
    }
    activeWindowChanged();
}

void QV_AppDelegate::toggleMainWindow()
{
    // A checkable item flips its own mark when chosen; the marks follow the active window only.
    if (_mainWindowMenuItem)
        _mainWindowMenuItem->setChecked(_keyWindow && _keyWindow == _mainWindow);
    if (!_mainWindow)
        return;
    if (_mainWindow->isMinimized())
        _mainWindow->showNormal();
    _mainWindow->show();
    _mainWindow->raise();
    _mainWindow->activateWindow();
    qCInfo(lcWindows, "main window brought forward");
}

void QV_AppDelegate::toggleEqWindow()
{
    if (_eqWindowMenuItem)
        _eqWindowMenuItem->setChecked(_keyWindow && _keyWindow == _eqWindow);
    if (!_eqWindow)
        return;
    if (_eqWindow->isMinimized())
        _eqWindow->showNormal();
    _eqWindow->show();
    _eqWindow->raise();
    _eqWindow->activateWindow();
}

void QV_AppDelegate::checkWindowMenuItem(QWidget* window)
{
    if (window && window == _mainWindow) {
        if (_mainWindowMenuItem) _mainWindowMenuItem->setChecked(true);
        if (_eqWindowMenuItem) _eqWindowMenuItem->setChecked(false);
    } else if (window && window == _eqWindow) {
        if (_mainWindowMenuItem) _mainWindowMenuItem->setChecked(false);
        if (_eqWindowMenuItem) _eqWindowMenuItem->setChecked(true);
    }
}

void QV_AppDelegate::uncheckWindowMenuItem(QWidget* window)
{
    if (window && window == _mainWindow && _mainWindowMenuItem)
        _mainWindowMenuItem->setChecked(false);
    if (window && window == _eqWindow && _eqWindowMenuItem)
        _eqWindowMenuItem->setChecked(false);
}

QWidget* QV_AppDelegate::currentKeyWindow() const
{
    // Menus are popups too, but opening one (the Window menu itself) leaves the key window as it is.
    QWidget* popup = QApplication::activePopupWidget();
    if (qobject_cast<QV_PopoverViewController*>(popup) && popup->isVisible())
        return popup;
    if (QWindow* focus = QGuiApplication::focusWindow())
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == focus)
                return top;
    return nullptr;
}

void QV_AppDelegate::activeWindowChanged()
{
    QWidget* now = currentKeyWindow();
    if (now == _keyWindow)
        return;
    if (_keyWindow)
        uncheckWindowMenuItem(_keyWindow);
    _keyWindow = now;
    checkWindowMenuItem(now);
}

void QV_AppDelegate::searchFieldCanceled()
{
    if (_searchField)
        _searchField->setText(QString());
    if (_transportView)
        _transportView->setFocus(Qt::OtherFocusReason);
}

void QV_AppDelegate::giveFocusToTransport()
{
    if (_transportView)
        _transportView->setFocus(Qt::OtherFocusReason);
}

bool QV_AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as plain objects: while the split view is being destroyed it still sends events,
    // and it is no longer a QSplitter then.
    // Only a change of a size the split view has been shown at: before that its panes' sizes
    // are not laid out yet, and the layout's own first widths must stand.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == _mainWindow.data())
        colourWindows(); // the desktop switched between light and dark
    else if (event->type() == QEvent::Resize && watched == _splitViewObject && !_placingPanes &&
        static_cast<QResizeEvent*>(event)->oldSize().isValid() && _splitView && _splitView->isVisible())
        splitViewResizeSubviews();
    else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
             qobject_cast<QV_PopoverViewController*>(watched))
        // After the event, when the popup stack has been updated.
        QMetaObject::invokeMethod(this, [this] { activeWindowChanged(); }, Qt::QueuedConnection);
    return false;
}

void QV_AppDelegate::splitViewResizeSubviews()
{
    // Runs before the split view lays its panes out for the new size: sizes() are still the
    // old ones. The second pane takes whatever is left, so growth goes to it alone.
    if (!_splitView || _splitView->count() < 2)
        return;
    const QList<int> sizes = _splitView->sizes();
    const int total = _splitView->width();
    const int divider = _splitView->handleWidth();
    int first = sizes.value(0);
    if (first > total * 0.25)
        first = int(std::trunc(total * 0.25));
    _placingPanes = true;
    _splitView->setSizes({first, std::max(0, total - divider - first)});
    _placingPanes = false;
}

void QV_AppDelegate::splitViewDividerMoved()
{
    if (!_splitView || _splitView->count() < 2 || _placingPanes)
        return;
    const QList<int> sizes = _splitView->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int first = std::clamp(sizes.value(0), int(kMinimumSourceWidth), int(kMaximumSourceWidth));
    if (first == sizes.value(0))
        return;
    _placingPanes = true;
    _splitView->setSizes({first, std::max(0, total - first)});
    _placingPanes = false;
}

void QV_AppDelegate::openWebsite()
{
    openAddress(websiteURL());
}

void QV_AppDelegate::emailSupport()
{
    const QString address = supportEmail();
    openAddress(address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? address
                                                                                   : QStringLiteral("mailto:") + address);
}

void QV_AppDelegate::checkForUpdates()
{
    openAddress(releasesURL());
}

bool QV_AppDelegate::openAddress(const QString& address)
{
    // Only web and mail addresses: the settings file is the user's, but a file: or custom
    // scheme there would make a menu item start arbitrary programs.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http") &&
                           scheme != QLatin1String("mailto"))) {
        qWarning("Not opening '%s': only web and mail addresses are opened", qPrintable(address));
        return false;
    }
    return QDesktopServices::openUrl(url);
}
