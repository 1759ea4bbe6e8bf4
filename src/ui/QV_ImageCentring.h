#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

class QPainter;

// Where an image of its own size sits centred in a control: x = round(w/2 - iw/2),
// y = round(h/2 - ih/2), halves rounded away from zero, measured from the control's origin.
namespace QV_ImageCentring {

QPoint centredOrigin(const QSize& frame, const QSize& image);
// Draws the named image at its own size, centred in a control of the given size, at full opacity.
void drawCentred(QPainter* painter, const QString& imageName, const QSize& frame);

} // namespace QV_ImageCentring
