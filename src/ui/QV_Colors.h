/*
 * Builds each colour from fixed RGB fractions; callers vary only the alpha, which defaults to
 * opaque.
 */
#pragma once

#include <QColor>

// The application's two colours.
namespace QV_Colors {

inline QColor grey(double alpha = 1.0)
{
    return QColor::fromRgbF(0.7412f, 0.7647f, 0.7804f, float(alpha));
}

inline QColor blue(double alpha = 1.0)
{
    return QColor::fromRgbF(0.2039f, 0.5961f, 0.8588f, float(alpha));
}

} // namespace QV_Colors
