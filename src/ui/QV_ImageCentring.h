#pragma once

#include <QPoint>
#include <QSize>

// Where an image of its own size sits centred in a control: x = round(w/2 - iw/2),
// y = round(h/2 - ih/2), halves rounded away from zero, measured from the control's origin.
namespace QV_ImageCentring {

QPoint centredOrigin(const QSize& frame, const QSize& image);

} // namespace QV_ImageCentring
