/*
 * Strokes an outline just inside the given rectangle, then restores the painter so the caller's
 * pen, brush and render hints survive.
 */
#include "ui/QV_FocusRing.h"

#include "ui/QV_Theme.h"

#include <QApplication>

#include <QPainter>
#include <QWidget>

namespace QV_FocusRing {

void drawAround(QPainter* painter, const QRectF& rect, bool round)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // Opaque and in the shade of blue that stands 3:1 against the window.
    auto* widget = dynamic_cast<QWidget*>(painter->device());
    painter->setPen(QPen(QV_Theme::focusRing(widget ? widget->palette() : QApplication::palette()), 1.5));
    // The stroke is centred on its path, so insetting by half the 1.5 pen width keeps its outer
    // edge within rect.
    const QRectF ring = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    if (round)
        painter->drawEllipse(ring);
    else
        painter->drawRoundedRect(ring, 4.0, 4.0);
    painter->restore();
}

} // namespace QV_FocusRing
