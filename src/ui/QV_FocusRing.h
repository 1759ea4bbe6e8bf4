#pragma once

#include <QRectF>

class QPainter;

// The keyboard-focus mark of the flat controls: a thin blue outline. The controls take focus only
// from the keyboard (Tab), so the mark shows exactly when keyboard users need it.
namespace QV_FocusRing {

void drawAround(QPainter* painter, const QRectF& rect, bool round);

} // namespace QV_FocusRing
