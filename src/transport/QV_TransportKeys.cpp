#include "transport/QV_TransportKeys.h"

#include "transport/QV_SeekButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

QV_TransportKeys::QV_TransportKeys(QWidget* window, QV_SeekButton* back, QV_SeekButton* forward,
                                   QV_ActionCatalogue* commands, QObject* parent)
    : QObject(parent), _window(window), _back(back), _forward(forward), _commands(commands)
{
    qApp->installEventFilter(this);
}

QV_TransportKeys::~QV_TransportKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool QV_TransportKeys::isForWindow(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && _window && widget->window() == _window;
}

bool QV_TransportKeys::isTypingInTextField()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && !combo->isEditable())
        return false;
    // A focused slider takes the arrow keys for itself, as a field does.
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QAbstractSlider*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
           qobject_cast<QComboBox*>(focus);
}

bool QV_TransportKeys::focusedViewUsesArrows()
{
    QWidget* focus = QApplication::focusWidget();
    // A tree opens and closes its folders with the arrows.
    if (auto* tree = qobject_cast<QTreeView*>(focus))
        return tree->itemsExpandable();
    // A table that selects single cells moves between its columns with them; one that selects
    // whole rows has no use for them.
    if (auto* table = qobject_cast<QTableView*>(focus))
        return table->selectionBehavior() != QAbstractItemView::SelectRows && table->model() &&
               table->model()->columnCount(table->rootIndex()) > 1;
    return false;
}

bool QV_TransportKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A key event travels up the widget tree; only its first delivery (to the focus widget or
    // the window) counts, or one key-down would press a button several times.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    QWidget* firstReceiver = QApplication::focusWidget() ? QApplication::focusWidget() : _window.data();
    if (watched != firstReceiver || !isForWindow(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return event->type() == QEvent::KeyPress ? handleKeyPress(key) : handleKeyRelease(key);
}

bool QV_TransportKeys::handleKeyPress(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_MediaPlay: // most keyboards' play key toggles, like the play button
    case Qt::Key_MediaTogglePlayPause:
        if (!event->isAutoRepeat())
            trigger(QVActionName::playPause);
        return true;
    case Qt::Key_MediaPause: // a pause-only key never starts playback
        if (!event->isAutoRepeat() && _commands && _commands->action(QVActionName::playPause) &&
            _commands->action(QVActionName::playPause)->isChecked())
            trigger(QVActionName::playPause);
        return true;
    case Qt::Key_MediaNext:
        if (!event->isAutoRepeat())
            trigger(QVActionName::nextSong);
        return true;
    case Qt::Key_MediaPrevious:
        if (!event->isAutoRepeat())
            trigger(QVActionName::previousSong);
        return true;
    default:
        break;
    }
    if (isTypingInTextField())
        return false;
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && focusedViewUsesArrows())
        return false;
    for (QV_SeekButton* button : {_back.data(), _forward.data()})
        if (button && button->performKeyEquivalent(event))
            return true;
    return false;
}

// A disabled command (no song to skip from) does nothing.
void QV_TransportKeys::trigger(const char* command) const
{
    if (QAction* action = _commands ? _commands->action(QString::fromLatin1(command)) : nullptr)
        action->trigger();
}

bool QV_TransportKeys::handleKeyRelease(const QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return false;
    bool used = false;
    for (QV_SeekButton* button : {_back.data(), _forward.data()}) {
        if (button && button->isTracking() && button->pressKind() == QV_SeekButton::PressKind::Key) {
            button->keyReleasedDuringPress();
            used = true;
        }
    }
    return used;
}
