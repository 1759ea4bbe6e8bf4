/*
 * Copies window geometry and the source pane's width between the widgets and the user defaults.
 * restore() reads the three keys and store() writes them, also when the event filter sees either
 * window hide. A widget that is null or already destroyed is skipped.
 */
#include "app/QV_WindowMemory.h"

#include "app/QV_AppDelegate.h"
#include "platform/defaults/QV_UserDefaults.h"

#include <QEvent>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

QV_WindowMemory::QV_WindowMemory(QWidget* mainWindow, QWidget* eqWindow, QSplitter* splitView, QObject* parent)
    : QObject(parent), _mainWindow(mainWindow), _eqWindow(eqWindow), _splitView(splitView)
{
    for (QWidget* window : {mainWindow, eqWindow})
        if (window)
            window->installEventFilter(this);
}

void QV_WindowMemory::restore()
{
    QV_UserDefaults& defaults = QV_UserDefaults::standardUserDefaults();
    // A stored geometry that no longer fits any screen is moved onto one by the toolkit.
    if (_mainWindow)
        _mainWindow->restoreGeometry(defaults.objectForKey(QVMainWindowGeometryKey).toByteArray());
    if (_eqWindow)
        _eqWindow->restoreGeometry(defaults.objectForKey(QVEqWindowGeometryKey).toByteArray());
    // A width of 0 or less leaves the splitter as it is.
    const qlonglong width = defaults.integerForKey(QVSourcePaneWidthKey);
    if (_splitView && _splitView->count() == 2 && width > 0) {
        // The same limits as dragging the divider.
        const int pane = int(std::clamp<qlonglong>(width, qlonglong(QV_AppDelegate::kMinimumSourceWidth),
                                                   qlonglong(QV_AppDelegate::kMaximumSourceWidth)));
        const QList<int> sizes = _splitView->sizes();
        // The sizes can still be 0 before the first layout, so the total is at least four panes: a
        // pane of 200 with sizes 0 and 0 gives 800, split into 200 and 600.
        const int total = std::max(sizes.value(0) + sizes.value(1), pane * 4);
        _splitView->setSizes({pane, total - pane});
    }
}

void QV_WindowMemory::store()
{
    QV_UserDefaults& defaults = QV_UserDefaults::standardUserDefaults();
    if (_mainWindow)
        defaults.setObjectForKey(_mainWindow->saveGeometry(), QVMainWindowGeometryKey);
    // The attribute is set once the native window has been created; until then nothing is written
    // and the stored geometry stays.
    if (_eqWindow && _eqWindow->testAttribute(Qt::WA_WState_Created))
        defaults.setObjectForKey(_eqWindow->saveGeometry(), QVEqWindowGeometryKey);
    if (_splitView && _splitView->count() == 2)
        defaults.setIntegerForKey(_splitView->sizes().value(0), QVSourcePaneWidthKey);
}

bool QV_WindowMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && (watched == _mainWindow || watched == _eqWindow))
        store();
    return QObject::eventFilter(watched, event);
}
