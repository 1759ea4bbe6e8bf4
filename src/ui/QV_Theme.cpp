/*
 * Picks colours by measuring contrast instead of fixing one set per theme. luminance feeds
 * contrastRatio, which firstReaching and accentAgainst use to accept or reject candidates, mostly
 * against the background windowColour gives for the palette. The colour functions keep no state,
 * so callers ask again after a palette change; followErrorColour does that for a label through an
 * event filter.
 */
#include "ui/QV_Theme.h"

#include "ui/QV_Colors.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace QV_Theme {

namespace {

double linear(double channel)
{
    // Undoes the sRGB curve for a channel in 0..1, so that light adds up linearly: 0.5 becomes
    // about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The first of the candidates that reaches `ratio` against background, else the last.
QColor firstReaching(std::initializer_list<QColor> candidates, const QColor& background, double ratio)
{
    for (const QColor& c : candidates)
        if (contrastRatio(c, background) >= ratio)
            return c;
    // Needs a list that is not empty. The last colour may still fall short of the ratio, so
    // callers put their strongest one there.
    return *(candidates.end() - 1);
}

} // namespace

double luminance(const QColor& colour)
{
    // Alpha plays no part in the result, so a translucent colour has to go through over() first.
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 also keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDark(const QPalette& palette)
{
    return luminance(palette.color(QPalette::Window)) < luminance(palette.color(QPalette::WindowText));
}

QColor windowColour(const QPalette& palette)
{
    return isDark(palette) ? palette.color(QPalette::Window) : QColor::fromRgbF(0.9255f, 0.9412f, 0.9451f);
}

QColor over(const QColor& colour, const QColor& background)
{
    const double a = colour.alphaF();
    // A channel of 0.5 at alpha 0.8 over 1.0 gives 0.4 + 0.2 = 0.6. The result is opaque.
    auto mix = [a](double c, double b) { return float(c * a + b * (1.0 - a)); };
    return QColor::fromRgbF(mix(colour.redF(), background.redF()), mix(colour.greenF(), background.greenF()),
                            mix(colour.blueF(), background.blueF()));
}

QColor textOn(const QColor& fill, const QColor& behind)
{
    const QColor solid = over(fill, behind);
    return contrastRatio(Qt::white, solid) >= contrastRatio(Qt::black, solid) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor deepBlue(double alpha)
{
    // At full alpha the luminance is about 0.174, so white on it reaches 1.05 / 0.224, about
    // 4.7:1. A lower alpha lets the backdrop change that.
    QColor c = QColor::fromRgbF(0.2039f * 0.8f, 0.5961f * 0.8f, 0.8588f * 0.8f, float(alpha));
    return c;
}

QColor controlOutline(const QPalette& palette)
{
    const QColor window = windowColour(palette);
    return isDark(palette) ? firstReaching({QV_Colors::grey(), QColor(0xd8, 0xdc, 0xde)}, window, 3.0)
                           : firstReaching({QColor(0x80, 0x84, 0x87), QColor(0x5c, 0x61, 0x64)}, window, 3.0);
}

QColor outlineOn(const QColor& fill)
{
    // Around 0.18 black and white contrast about equally with the fill, roughly 4.6:1. Above it
    // black, and below it white, is therefore sure to pass 3:1 as the last candidate.
    return luminance(fill) > 0.18
               ? firstReaching({QColor(0x80, 0x84, 0x87), QColor(0x5c, 0x61, 0x64), QColor(0x3d, 0x42, 0x45), Qt::black},
                               fill, 3.0)
               : firstReaching({QV_Colors::grey(), QColor(0xd8, 0xdc, 0xde), Qt::white}, fill, 3.0);
}

QColor sliderTrack(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x3d, 0x42, 0x45) : QColor(0xdd, 0xe2, 0xe5);
}

QColor accentAgainst(std::initializer_list<QColor> neighbours)
{
    // Deeper in steps toward black next to light colours, lighter toward white next to dark
    // ones; the first step that stands out from every neighbour wins, the last one otherwise.
    const QColor blue = QV_Colors::blue();
    double around = 0;
    for (const QColor& n : neighbours)
        around += luminance(n) / double(neighbours.size());
    const bool dark = around < luminance(blue);
    QColor candidate = blue;
    // Step 0 is the blue itself, and step 10 goes 60% of the way to white or black: a channel of
    // 0.5 ends at 0.8 or 0.2.
    for (int step = 0; step <= 10; ++step) {
        const double t = step / 10.0;
        candidate = dark ? QColor::fromRgbF(float(blue.redF() + (1 - blue.redF()) * t * 0.6),
                                            float(blue.greenF() + (1 - blue.greenF()) * t * 0.6),
                                            float(blue.blueF() + (1 - blue.blueF()) * t * 0.6))
                         : QColor::fromRgbF(float(blue.redF() * (1 - t * 0.6)), float(blue.greenF() * (1 - t * 0.6)),
                                            float(blue.blueF() * (1 - t * 0.6)));
        if (std::all_of(neighbours.begin(), neighbours.end(),
                        [&](const QColor& n) { return contrastRatio(candidate, n) >= 3.0; }))
            return candidate;
    }
    return candidate;
}

QColor sliderKnob(const QPalette& palette)
{
    return accentAgainst({sliderTrack(palette), windowColour(palette)});
}

QColor focusRing(const QPalette& palette)
{
    return accentAgainst({windowColour(palette)});
}

QV_Images::Recolouring imageColours(const QPalette& palette)
{
    // The blue is worked out just as in focusRing, so the images and the focus ring match.
    return {{QV_Colors::blue(), accentAgainst({windowColour(palette)})}, {QV_Colors::grey(), controlOutline(palette)}};
}

QColor errorText(const QPalette& palette)
{
    const QColor window = windowColour(palette);
    // One list serves both themes: on the light window the first red already gives about 4.7:1,
    // and the paler ones are for dark windows.
    return firstReaching({QColor(0xc0, 0x39, 0x2b), QColor(0xff, 0x7b, 0x6b), QColor(0xff, 0xb0, 0xa8)}, window, 4.5);
}

QColor noticeText(const QPalette& palette)
{
    const QColor window = windowColour(palette);
    // On the light window the first grey gives only about 3:1, so the second, at about 5.2:1, is
    // taken.
    return isDark(palette) ? firstReaching({QColor(0x7f, 0x8c, 0x8d), QColor(0x9a, 0xa3, 0xa4), QColor(0xc0, 0xc6, 0xc7)}, window, 4.5)
                           : firstReaching({QColor(0x7f, 0x8c, 0x8d), QColor(0x5d, 0x65, 0x66), QColor(0x4a, 0x51, 0x52)}, window, 4.5);
}

namespace {

// Re-colours its parent label when the application's palette changes.
class ErrorColourFollower : public QObject {
public:
    // Being the label's child, the follower is deleted along with it and needs no other owner.
    explicit ErrorColourFollower(QWidget* label) : QObject(label), _label(label)
    {
        label->installEventFilter(this);
        apply();
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _label && event->type() == QEvent::ApplicationPaletteChange)
            apply();
        // The event is only observed, so the label still handles it.
        return false;
    }
    void apply()
    {
        // A style sheet, so that the "quiet" property can pick the notice colour.
        const QPalette palette = QApplication::palette(_label);
        // Replaces any style sheet the label already had. The colours come from the application's
        // palette, not the label's own, which this sheet itself affects.
        _label->setStyleSheet(QStringLiteral("QLabel { color: %1; } QLabel[quiet=\"true\"] { color: %2; }")
                                  .arg(errorText(palette).name(), noticeText(palette).name()));
    }
    QWidget* _label;
};

} // namespace

void followErrorColour(QWidget* label)
{
    if (label)
        new ErrorColourFollower(label);
}

} // namespace QV_Theme
