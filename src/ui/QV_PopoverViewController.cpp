#include "ui/QV_PopoverViewController.h"

#include "ui_AddPopover.h"
#include "ui_RemovePopover.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QtDebug>

namespace {

QHash<QString, QV_PopoverViewController::LayoutBuilder>& layoutBuilders()
{
    // Built on first use, so registrations made from other libraries' start-up code are safe.
    static QHash<QString, QV_PopoverViewController::LayoutBuilder> builders = [] {
        QHash<QString, QV_PopoverViewController::LayoutBuilder> table;
        table.insert("AddPopover", [](QWidget* view) { Ui::AddPopover form; form.setupUi(view); });
        table.insert("RemovePopover", [](QWidget* view) { Ui::RemovePopover form; form.setupUi(view); });
        return table;
    }();
    return builders;
}

} // namespace

void QV_PopoverViewController::registerLayout(const QString& layoutName, LayoutBuilder builder)
{
    layoutBuilders().insert(layoutName, std::move(builder));
}

bool QV_PopoverViewController::hasLayout(const QString& layoutName)
{
    return layoutBuilders().contains(layoutName);
}

QV_PopoverViewController::QV_PopoverViewController(const QString& layoutName, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), _layoutName(layoutName)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    const auto builder = layoutBuilders().value(layoutName);
    if (builder)
        builder(this);
    else
        qWarning() << "No popover layout named" << layoutName;
    findParts();
    adjustSize();
}

void QV_PopoverViewController::findParts()
{
    _messageField = findChild<QLabel*>("messageField");
    _inputField = findChild<QLineEdit*>("inputField");
    _okButton = findChild<QAbstractButton*>("okButton");
}

void QV_PopoverViewController::showRelativeToWidget(QWidget* anchor)
{
    _anchor = anchor;
    adjustSize();
    move(placementBeside(anchor));
    show();
    activateWindow();
    if (_inputField) {
        _inputField->setFocus(Qt::PopupFocusReason);
        _inputField->selectAll();
    } else if (_okButton) {
        _okButton->setFocus(Qt::PopupFocusReason);
    }
}

QPoint QV_PopoverViewController::placementBeside(QWidget* anchor) const
{
    if (!anchor)
        return pos();
    const QPoint rightEdge = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() / 2));
    QPoint topLeft(rightEdge.x() + 2, rightEdge.y() - height() / 2);
    // Keep the panel on the anchor's screen, so it never opens out of reach.
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - width())));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height())));
    }
    return topLeft;
}

void QV_PopoverViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    // Return confirms a panel that has a confirm button and no input field of its own (the input
    // field takes Return itself and sends its own action).
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && _okButton && _okButton->isEnabled() && !_inputField) {
        event->accept();
        _okButton->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void QV_PopoverViewController::mousePressEvent(QMouseEvent* event)
{
    // A press on the opener while the panel is shown only closes the panel: the press is not
    // handed on to the opener, which would otherwise open the panel again at once.
    if (_anchor && !rect().contains(event->position().toPoint())) {
        const QPoint inAnchor = _anchor->mapFromGlobal(event->globalPosition().toPoint());
        if (_anchor->rect().contains(inAnchor))
            setAttribute(Qt::WA_NoMouseReplay);
    }
    QFrame::mousePressEvent(event);
}

void QV_PopoverViewController::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!_closedSent) {
        _closedSent = true;
        emit closed();
    }
}
