#pragma once

#include "ui/QV_Theme.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <cstdlib>

// Small helpers for checking the colours of rendered widgets.
namespace uitest {

// The widget drawn into an image, children included, on a transparent background.
inline QImage renderedImage(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Pixels inside rect that are near colour.
inline int countNear(const QImage& image, const QRect& rect, QColor colour, int tolerance = 6)
{
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++count;
    return count;
}

// colour at alpha, composited over an opaque background.
inline QColor over(QColor colour, double alpha, QColor background)
{
    auto mix = [&](int c, int b) { return int(std::lround(c * alpha + b * (1.0 - alpha))); };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                  mix(colour.blue(), background.blue()));
}

// The colour an image's own colour (the application's blue or grey) is drawn in under palette:
// the controls' images follow the theme.
inline QColor drawnInImage(QColor imageColour, const QPalette& palette)
{
    for (const auto& [from, to] : QV_Theme::imageColours(palette))
        if (from == imageColour)
            return to;
    return imageColour;
}

} // namespace uitest
