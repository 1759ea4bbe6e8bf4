#pragma once

#include <QRectF>

class QPainter;
class QPalette;
class QV_Slider;

// The flat look of QV_Slider: a grey rounded track with a thin outline and a blue round knob,
// no ticks and no filled part.
class QV_SliderPainter
{
public:
    static constexpr double kTrackInsetX = 8.0;
    static constexpr double kTrackInsetY = 6.0;
    static constexpr double kTrackRadius = 3.0;
    static constexpr double kKnobInset = 2.0;
    static constexpr double kKnobShiftX = 0.5;

    // Draws the track over the slider's bounds, then the knob at its current value.
    static void drawWithFrame(QPainter* painter, const QV_Slider& slider);
    static void drawKnob(QPainter* painter, const QRectF& knobRect, const QPalette& palette);

    // The track rectangle for the given bounds.
    static QRectF trackRect(const QRectF& bounds);
    // The knob's square for the slider's current position: as long as the slider is thick,
    // travelling the length of its bounds.
    static QRectF knobRect(const QV_Slider& slider);
    static QRectF knobRectForPosition(const QV_Slider& slider, int position);
};
