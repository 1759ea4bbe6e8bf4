#pragma once
// The images of an image button, one per look: normal, pressed, checked, checked and pressed, and
// mixed. A look without an image of its own falls back (pressed and checked to normal, checked
// and pressed to checked, mixed to normal), and so does one whose image has no resource; a look
// set to the empty name shows nothing. Disabled, the shown image is drawn at the disabled opacity
// (1 keeps it undimmed). The image keeps its own size, centred, or is scaled to fit the button,
// and its blue and grey are drawn as the button's palette has them (QV_Theme::imageColours); the
// keyboard-focus ring is drawn over it while the button has focus.
#include <QSize>
#include <QString>

#include <array>
#include <optional>

class QAbstractButton;

class QV_ButtonImages {
public:
    enum class Look { Normal, Pressed, Checked, CheckedPressed, Mixed };
    enum class Fit { OwnSize, ScaleToFit };
    // The opacity of a toggle that is disabled, so that it never looks merely off.
    static constexpr double kFadedOpacity = 0.35;

    void setImage(Look look, const QString& name) { _images[index(look)] = name; }
    // The image for normal and its "Alt" companion for pressed, as most buttons have them.
    void setNormalAndAlt(const QString& name);
    void setCheckedAndAlt(const QString& name);
    // One image for every look: the button shows no pressed or checked look.
    void setEveryLook(const QString& name);
    QString image(Look look) const;

    void setDisabledOpacity(double opacity) { _disabledOpacity = opacity; }
    void setFit(Fit fit) { _fit = fit; }

    // The look a button is in now (mixed is the owner's own state, not Qt's).
    static Look lookOf(const QAbstractButton& button, bool mixed = false);
    // The normal image's own size, or fallback when it has none.
    QSize sizeHint(QSize fallback) const;
    void paint(QAbstractButton* button, Look look) const;

private:
    static int index(Look look) { return int(look); }
    static std::optional<Look> fallbackOf(Look look);

    std::array<std::optional<QString>, 5> _images;
    double _disabledOpacity = 1.0;
    Fit _fit = Fit::OwnSize;
};
