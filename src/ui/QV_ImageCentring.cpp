/*
 * Works out where an image sits centred in a control and paints it there, whatever opacity or
 * composition mode the painter had.
 */
#include "ui/QV_ImageCentring.h"

#include "ui/QV_Image.h"

#include <QPainter>

#include <cmath>

namespace QV_ImageCentring {

// Width 25 with an image of 20 gives 2.5, so 3; width 20 with an image of 25 gives -2.5, so -3.
QPoint centredOrigin(const QSize& frame, const QSize& image)
{
    // std::round rounds halves away from zero.
    return QPoint(int(std::round(frame.width() * 0.5 - image.width() * 0.5)),
                  int(std::round(frame.height() * 0.5 - image.height() * 0.5)));
}

void drawCentred(QPainter* painter, const QString& imageName, const QSize& frame)
{
    const QSize size = QV_Image::size(imageName);
    if (size.isEmpty())
        return;
    painter->save();
    painter->setOpacity(1.0);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    QV_Image::draw(painter, imageName, QRectF(centredOrigin(frame, size), size));
    painter->restore();
}

} // namespace QV_ImageCentring
