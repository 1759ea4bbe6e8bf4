#include "ui/QV_FocusRing.h"

#include "ui/QV_Colors.h"

#include <QPainter>

namespace QV_FocusRing {

void drawAround(QPainter* painter, const QRectF& rect, bool round)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QV_Colors::blue(0.6), 1.5));
    const QRectF ring = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    if (round)
        painter->drawEllipse(ring);
    else
        painter->drawRoundedRect(ring, 4.0, 4.0);
    painter->restore();
}

} // namespace QV_FocusRing
