#pragma once
// Colours that follow the desktop's light or dark theme. Text and outlines come from the palette
// where it has them; the application's own grey and blue are kept as fills, with what is drawn
// on them chosen so it stays readable (text at least 4.5:1, outlines at least 3:1 against what
// is behind them).
#include "platform/images/QV_Images.h"

#include <QColor>
#include <QPalette>

#include <initializer_list>

class QWidget;

namespace QV_Theme {

// WCAG relative luminance (0 black .. 1 white) and the contrast ratio of two opaque colours
// (1 .. 21).
double luminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);

// Whether the palette is a dark one (its window darker than its text).
bool isDark(const QPalette& palette);

// The windows' background: the application's light grey-white on a light desktop, the
// desktop's own window colour on a dark one.
QColor windowColour(const QPalette& palette);

// Black or white, whichever reads better on fill (fill's alpha is taken over `behind`).
QColor textOn(const QColor& fill, const QColor& behind = Qt::white);

// The application's blue, deepened just enough for white text on it to reach 4.5:1: for
// selected rows and the highlighted header, where text sits on the blue.
QColor deepBlue(double alpha = 1.0);

// An outline that sets a control's track or bar apart from the window (3:1 or more).
QColor controlOutline(const QPalette& palette);

// The outline grey, deepened or lightened to stand 3:1 against an opaque fill: for lines drawn
// on a filled control, such as the lines between a header's sections.
QColor outlineOn(const QColor& fill);

// The sliders' track: a pale grey on a light window, a dark grey on a dark one, so the blue
// knob on it needs little deepening to stand out. Drawn with controlOutline() around it.
QColor sliderTrack(const QPalette& palette);

// The application's blue, as deep (beside light colours) or as light (beside dark ones) as it
// must be to stand 3:1 against each of `neighbours`: for a knob on its track and the window, or
// the played part of the position bar against the rest of the bar. `neighbours` are opaque.
QColor accentAgainst(std::initializer_list<QColor> neighbours);

// The knob of a slider, against its track and the window.
QColor sliderKnob(const QPalette& palette);

// The keyboard focus ring: the accent at 3:1 against the window.
QColor focusRing(const QPalette& palette);

// The application's blue and grey in the images of the controls, each as deep or as light as it
// must be to stand 3:1 against the window: the blue as the accent, the grey as the outline.
QV_Images::Recolouring imageColours(const QPalette& palette);

// Error text that reads on the palette's window.
QColor errorText(const QPalette& palette);

// A quieter grey for notices that still reads on the palette's window.
QColor noticeText(const QPalette& palette);

// Gives the label the error text colour of the current palette (and, while its "quiet" property
// is true, the notice colour), now and whenever the desktop's theme changes.
void followErrorColour(QWidget* label);

// colour at its alpha over an opaque background.
QColor over(const QColor& colour, const QColor& background);

} // namespace QV_Theme
