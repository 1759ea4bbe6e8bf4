#include "ui/QV_ImageButton.h"

QV_ImageButton::QV_ImageButton(const QString& imageName, QWidget* parent)
    : QV_ImageButton(QSize(22, 22), parent)
{
    _images.setNormalAndAlt(imageName);
}

QV_ImageButton::QV_ImageButton(QSize sizeWithoutImage, QWidget* parent)
    : QAbstractButton(parent), _sizeWithoutImage(sizeWithoutImage)
{
    setFocusPolicy(Qt::NoFocus); // the keyboard works through the fields and the shortcuts
}

void QV_ImageButton::imagesChanged()
{
    updateGeometry();
    update();
}

void QV_ImageButton::paintEvent(QPaintEvent*)
{
    _images.paint(this, look());
}
