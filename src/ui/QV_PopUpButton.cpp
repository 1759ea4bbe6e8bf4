/*
 * Draws a tool button as a bare centred image with a focus ring, leaving the opening of the menu
 * to QToolButton. The image is chosen at each paint from isDown().
 */
#include "ui/QV_PopUpButton.h"

#include "ui/QV_FocusRing.h"
#include "ui/QV_Image.h"
#include "ui/QV_ImageCentring.h"

#include <QPainter>

QV_PopUpButton::QV_PopUpButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership; the button is the menu's parent and deletes it.
    setMenu(new QMenu(this));
    setFocusPolicy(Qt::TabFocus);
}

void QV_PopUpButton::setImageName(const QString& name)
{
    _imageName = name;
    // Only the normal image sets the size hint, so only its setter asks for a new layout.
    updateGeometry();
    update();
}

void QV_PopUpButton::setAlternateImageName(const QString& name)
{
    _alternateImageName = name;
    update();
}

QString QV_PopUpButton::imageNameFor(bool highlighted, const QString& image,
                                         const QString& alternateImage)
{
    // An alternate name that is unset or has no resource falls back to the normal image, so a
    // press never blanks the button.
    if (highlighted && !alternateImage.isEmpty() && QV_Image::exists(alternateImage))
        return alternateImage;
    return image;
}

QString QV_PopUpButton::currentImageName() const
{
    return imageNameFor(isDown(), _imageName, _alternateImageName);
}

void QV_PopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QV_ImageCentring::drawCentred(&painter, currentImageName(), size());
    if (hasFocus())
        QV_FocusRing::drawAround(&painter, rect(), false);
}

QSize QV_PopUpButton::sizeHint() const
{
    const QSize size = QV_Image::size(_imageName);
    return size.isEmpty() ? QSize(30, 24) : size;
}
