/*
 * Resolves the image name for a button's look and paints it. Setters fill one slot per look in
 * _images, image() turns a slot into a name by following fallbacks, and both sizeHint() and
 * paint() go through it. The focus ring comes last, over the image, and is drawn even when there
 * is no image.
 */
#include "ui/QV_ButtonImages.h"

#include "platform/images/QV_Images.h"
#include "ui/QV_FocusRing.h"
#include "ui/QV_ImageCentring.h"
#include "ui/QV_Theme.h"

#include <QAbstractButton>
#include <QPainter>

namespace {

QString altOf(const QString& name)
{
    return name + QStringLiteral("Alt");
}

} // namespace

void QV_ButtonImages::setNormalAndAlt(const QString& name)
{
    setImage(Look::Normal, name);
    // The Alt name is stored without a check that it exists; image() checks on each lookup and
    // uses Normal when it has no resource.
    setImage(Look::Pressed, altOf(name));
}

void QV_ButtonImages::setCheckedAndAlt(const QString& name)
{
    setImage(Look::Checked, name);
    setImage(Look::CheckedPressed, altOf(name));
}

void QV_ButtonImages::setEveryLook(const QString& name)
{
    _images.fill(name);
}

std::optional<QV_ButtonImages::Look> QV_ButtonImages::fallbackOf(Look look)
{
    // Each step leads towards Normal, which has no fallback, so the recursion in image() ends:
    // CheckedPressed, Checked, Normal is the longest path.
    switch (look) {
    case Look::Normal: return std::nullopt;
    case Look::CheckedPressed: return Look::Checked;
    case Look::Pressed:
    case Look::Checked:
    case Look::Mixed: return Look::Normal;
    }
    return std::nullopt;
}

QString QV_ButtonImages::image(Look look) const
{
    const std::optional<QString>& own = _images[index(look)];
    // A slot set to the empty name ends the search here, while an unset slot goes on to the
    // fallback.
    if (own && (own->isEmpty() || QV_Images::exists(*own)))
        return *own;
    const std::optional<Look> fallback = fallbackOf(look);
    // Normal has nowhere to fall back to, so its name is returned even when it has no resource.
    return fallback ? image(*fallback) : own.value_or(QString());
}

QV_ButtonImages::Look QV_ButtonImages::lookOf(const QAbstractButton& button, bool mixed)
{
    if (mixed)
        return Look::Mixed;
    if (button.isChecked())
        return button.isDown() ? Look::CheckedPressed : Look::Checked;
    return button.isDown() ? Look::Pressed : Look::Normal;
}

QSize QV_ButtonImages::sizeHint(QSize fallback) const
{
    const QSize own = QV_Images::naturalSize(image(Look::Normal));
    return own.isEmpty() ? fallback : own;
}

void QV_ButtonImages::paint(QAbstractButton* button, Look look) const
{
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString name = image(look);
    const QSize own = QV_Images::naturalSize(name);
    if (!own.isEmpty()) {
        const QV_Images::Recolouring colours = QV_Theme::imageColours(button->palette());
        painter.setOpacity(button->isEnabled() ? 1.0 : _disabledOpacity);
        if (_fit == Fit::ScaleToFit) {
            // A 20 by 10 image on a 40 by 40 button becomes 40 by 20 with its origin at (0, 10).
            const QSizeF fitted = QSizeF(own).scaled(button->size(), Qt::KeepAspectRatio);
            const QPointF origin((button->width() - fitted.width()) / 2, (button->height() - fitted.height()) / 2);
            QV_Images::draw(&painter, name, QRectF(origin, fitted), colours);
        } else {
            QV_Images::draw(&painter, name, QRectF(QV_ImageCentring::centredOrigin(button->size(), own), own), colours);
        }
        // The painter keeps its opacity, so the focus ring would otherwise be dimmed with the
        // image.
        painter.setOpacity(1.0);
    }
    if (button->hasFocus())
        QV_FocusRing::drawAround(&painter, button->rect(), false);
}
