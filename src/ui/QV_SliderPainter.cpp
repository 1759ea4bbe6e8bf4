/*
 * Draws the slider in two layers, the track first and the knob over it, and works out where the
 * knob sits. The slider's focus ring and press handling take the knob's square from here too. A
 * change to this geometry must be matched in QV_Slider::valueAtPoint, which turns pointer
 * positions back into values.
 */
#include "ui/QV_SliderPainter.h"

#include "ui/QV_Theme.h"
#include "ui/QV_Slider.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

QRectF QV_SliderPainter::trackRect(const QRectF& bounds)
{
    return bounds.adjusted(kTrackInsetX, kTrackInsetY, -kTrackInsetX, -kTrackInsetY);
}

QRectF QV_SliderPainter::knobRectForPosition(const QV_Slider& slider, int position)
{
    const QRectF bounds = slider.rect();
    const bool horizontal = slider.orientation() == Qt::Horizontal;
    const double side = horizontal ? bounds.height() : bounds.width();
    // Kept from going negative: a slider shorter than it is thick leaves no travel, and the knob
    // stays at the start.
    const int span = qMax(0, int((horizontal ? bounds.width() : bounds.height()) - side));
    // Vertical sliders have their minimum at the bottom.
    const bool upsideDown = horizontal ? slider.invertedAppearance() : !slider.invertedAppearance();
    const int offset = QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), position,
                                                       span, upsideDown);
    if (horizontal)
        return QRectF(bounds.x() + offset, bounds.y(), side, side);
    return QRectF(bounds.x(), bounds.y() + offset, side, side);
}

QRectF QV_SliderPainter::knobRect(const QV_Slider& slider)
{
    // Uses the slider position, not the value, so the knob follows a drag even with tracking off.
    return knobRectForPosition(slider, slider.sliderPosition());
}

void QV_SliderPainter::drawWithFrame(QPainter* painter, const QV_Slider& slider)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The outline sets the track apart from the window, the knob's shade of blue stands out from
    // both (3:1 under light and dark palettes).
    const QPalette& palette = slider.palette();
    painter->setPen(QPen(QV_Theme::controlOutline(palette), 1.0));
    painter->setBrush(QV_Theme::sliderTrack(palette));
    // Moved in by half a unit on each side, the 1-wide outline stays inside the track rectangle.
    painter->drawRoundedRect(trackRect(slider.rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTrackRadius, kTrackRadius);
    painter->restore();
    drawKnob(painter, knobRect(slider), palette);
}

void QV_SliderPainter::drawKnob(QPainter* painter, const QRectF& knobRect, const QPalette& palette)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QV_Theme::sliderKnob(palette));
    // A 21-unit square gives a circle 17 across, so the square tested on a mouse press is larger
    // than the visible knob.
    const QRectF oval =
        knobRect.adjusted(kKnobInset, kKnobInset, -kKnobInset, -kKnobInset).translated(kKnobShiftX, 0);
    painter->drawEllipse(oval);
    painter->restore();
}
