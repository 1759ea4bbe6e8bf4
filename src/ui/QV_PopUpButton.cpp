/*
 * Shows a menu button as a bare image, replacing the tool button's own painting with
 * QV_ButtonImages.
 */
#include "ui/QV_PopUpButton.h"

QV_PopUpButton::QV_PopUpButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    setFocusPolicy(Qt::TabFocus);
}

void QV_PopUpButton::setImageName(const QString& name)
{
    _images.setImage(QV_ButtonImages::Look::Normal, name);
    updateGeometry();
    update();
}

void QV_PopUpButton::setAlternateImageName(const QString& name)
{
    // The size hint depends on the Normal image alone, so a repaint is enough here.
    _images.setImage(QV_ButtonImages::Look::Pressed, name);
    update();
}

void QV_PopUpButton::paintEvent(QPaintEvent*)
{
    _images.paint(this, QV_ButtonImages::lookOf(*this));
}
