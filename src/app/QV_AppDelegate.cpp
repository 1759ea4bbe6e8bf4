#include "app/QV_AppDelegate.h"

#include "platform/notifications/QV_NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLineEdit>
#include <QSettings>
#include <QSplitter>
#include <QUrl>
#include <QWindow>

#include <cmath>

namespace {
const QColor kWindowColour = QColor::fromRgbF(0.9255f, 0.9412f, 0.9451f, 0.95f);

QString setting(const char* key, const QString& fallback)
{
    const QString value = QSettings().value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback : value;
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
    if (!splitter)
        return;
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { splitViewDividerMoved(); });
}

void QV_AppDelegate::awakeFromNib()
{
    QV_NotificationCenter::defaultCenter().addObserver(this, QVApplicationDidFinishLaunching,
                                                       [this] { applicationDidFinishLaunching(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &QV_AppDelegate::activeWindowChanged);
    for (QAction* item : {_mainWindowMenuItem.data(), _eqWindowMenuItem.data()})
        if (item)
            item->setCheckable(true);
    if (_mainWindowMenuItem)
        connect(_mainWindowMenuItem, &QAction::triggered, this, [this] { toggleMainWindow(); });
    if (_eqWindowMenuItem)
        connect(_eqWindowMenuItem, &QAction::triggered, this, [this] { toggleEqWindow(); });
}

void QV_AppDelegate::applicationDidFinishLaunching()
{
    for (QWidget* window : {_mainWindow.data(), _eqWindow.data()}) {
        if (!window)
            continue;
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, kWindowColour);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    if (_transportView)
        _transportView->setFocus(Qt::OtherFocusReason);
    // The desktop lists a program's windows itself; there is no window menu to leave them out
    // of. The clear button of the search field gets our handler instead of its own.
    if (_searchField) {
        _searchField->setClearButtonEnabled(true);
        if (auto* clear = _searchField->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
            clear->disconnect(_searchField);
            connect(clear, &QAction::triggered, this, [this] { searchFieldCanceled(); });
        }
    }
    activeWindowChanged(QGuiApplication::focusWindow());
}

void QV_AppDelegate::toggleMainWindow()
{
    if (!_mainWindow)
        return;
    _mainWindow->show();
    _mainWindow->raise();
    _mainWindow->activateWindow();
    windowDidBecomeKey(_mainWindow);
}

void QV_AppDelegate::toggleEqWindow()
{
    if (!_eqWindow)
        return;
    _eqWindow->show();
    _eqWindow->raise();
    _eqWindow->activateWindow();
    windowDidBecomeKey(_eqWindow);
}

void QV_AppDelegate::windowDidBecomeKey(QWidget* window)
{
    if (window && window == _mainWindow) {
        if (_mainWindowMenuItem) _mainWindowMenuItem->setChecked(true);
        if (_eqWindowMenuItem) _eqWindowMenuItem->setChecked(false);
    } else if (window && window == _eqWindow) {
        if (_mainWindowMenuItem) _mainWindowMenuItem->setChecked(false);
        if (_eqWindowMenuItem) _eqWindowMenuItem->setChecked(true);
    }
}

void QV_AppDelegate::windowDidResignKey(QWidget* window)
{
    if (window && window == _mainWindow && _mainWindowMenuItem)
        _mainWindowMenuItem->setChecked(false);
    if (window && window == _eqWindow && _eqWindowMenuItem)
        _eqWindowMenuItem->setChecked(false);
}

void QV_AppDelegate::activeWindowChanged(QWindow* window)
{
    QWidget* now = nullptr;
    for (QWidget* candidate : {_mainWindow.data(), _eqWindow.data()})
        if (candidate && window && candidate->windowHandle() == window)
            now = candidate;
    if (now == _keyWindow && now)
        return;
    if (_keyWindow)
        windowDidResignKey(_keyWindow);
    _keyWindow = now;
    if (now)
        windowDidBecomeKey(now);
}

void QV_AppDelegate::searchFieldCanceled()
{
    if (_searchField)
        _searchField->setText(QString());
    if (_transportView)
        _transportView->setFocus(Qt::OtherFocusReason);
}

void QV_AppDelegate::controlTextDidEndEditing()
{
    if (_transportView)
        _transportView->setFocus(Qt::OtherFocusReason);
}

bool QV_AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _splitView && event->type() == QEvent::Resize && !_placingPanes)
        splitViewResizeSubviews();
    return false;
}

void QV_AppDelegate::splitViewResizeSubviews()
{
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
    openAddress(QStringLiteral("mailto:") + supportEmail());
}

void QV_AppDelegate::checkForUpdates()
{
    openAddress(releasesURL());
}

void QV_AppDelegate::openAddress(const QString& address)
{
    // Only web and mail addresses: the settings file is the user's, but a file: or custom
    // scheme there would make a menu item start arbitrary programs.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("mailto"))
        return;
    QDesktopServices::openUrl(url);
}
