#include "ui/QV_PopUpButtonCell.h"

#include "ui/QV_FocusRing.h"
#include "ui/QV_Image.h"
#include "ui/QV_ImageCentring.h"

#include <QPainter>

QV_PopUpButtonCell::QV_PopUpButtonCell(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    setFocusPolicy(Qt::TabFocus);
}

void QV_PopUpButtonCell::setImageName(const QString& name)
{
    _imageName = name;
    updateGeometry();
    update();
}

void QV_PopUpButtonCell::setAlternateImageName(const QString& name)
{
    _alternateImageName = name;
    update();
}

QString QV_PopUpButtonCell::imageNameFor(bool highlighted, const QString& image,
                                         const QString& alternateImage)
{
    if (highlighted && !alternateImage.isEmpty() && QV_Image::exists(alternateImage))
        return alternateImage;
    return image;
}

QString QV_PopUpButtonCell::currentImageName() const
{
    return imageNameFor(isDown(), _imageName, _alternateImageName);
}

void QV_PopUpButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QV_ImageCentring::drawCentred(&painter, currentImageName(), size());
    if (hasFocus())
        QV_FocusRing::drawAround(&painter, rect(), false);
}

QSize QV_PopUpButtonCell::sizeHint() const
{
    const QSize size = QV_Image::size(_imageName);
    return size.isEmpty() ? QSize(30, 24) : size;
}
