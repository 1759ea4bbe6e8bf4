/*
 * Paints a button as a bare image at its own size, centred, and chooses between the image and its
 * pressed form at each paint from isDown().
 */
#include "ui/QV_ImageButton.h"

#include "ui/QV_Image.h"

#include <QPainter>

QV_ImageButton::QV_ImageButton(const QString& imageName, QWidget* parent)
    : QAbstractButton(parent), _imageName(imageName)
{
    setFocusPolicy(Qt::NoFocus); // the keyboard works through the fields and the shortcuts
}

QString QV_ImageButton::shownImageName() const
{
    const QString alt = _imageName + QStringLiteral("Alt");
    return isDown() && QV_Image::exists(alt) ? alt : _imageName;
}

QSize QV_ImageButton::sizeHint() const
{
    const QSize size = QV_Image::size(_imageName);
    // The fallback size keeps a clickable area when the name has no resource.
    return size.isEmpty() ? QSize(22, 22) : size;
}

void QV_ImageButton::paintEvent(QPaintEvent*)
{
    const QString name = shownImageName();
    const QSize size = QV_Image::size(name);
    if (size.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 20-wide image in a 25-wide button starts at 2.5, rounded to 3.
    const QPoint origin(qRound(width() * 0.5 - size.width() * 0.5), qRound(height() * 0.5 - size.height() * 0.5));
    QV_Image::draw(&painter, name, QRectF(origin, size));
}
