/*
 * Paints a QIcon from an image name and a recolouring, keeping no pixels of its own. Both paint
 * and scaledPixmap choose the variant through nameForMode and hand it to QV_Images::draw, while
 * sizes come from the base image, so selecting an icon does not change its layout.
 */
#include "platform/images/QV_NamedIconEngine.h"

#include "platform/images/QV_Images.h"

#include <QPainter>
#include <QPixmap>

QV_NamedIconEngine::QV_NamedIconEngine(const QString& name, const QV_Images::Recolouring& recolouring)
    : _name(name), _recolouring(recolouring)
{
}

QString QV_NamedIconEngine::nameForMode(QIcon::Mode mode) const
{
    // The other modes, Disabled included, draw the plain image.
    if (mode == QIcon::Selected) {
        const QString light = QV_Images::lightName(_name, true);
        if (QV_Images::exists(light))
            return light;
    }
    return _name;
}

void QV_NamedIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State)
{
    // Fit the image into rect keeping its proportions, centred, as QIcon does for its own engines.
    const QSize natural = QV_Images::naturalSize(_name);
    if (natural.isEmpty())
        return;
    // Scales up as well as down: a 32x16 image in a 20x20 rect becomes 20x10, placed 5 below the
    // top.
    const QSize fitted = natural.scaled(rect.size(), Qt::KeepAspectRatio);
    const QRect target(rect.x() + (rect.width() - fitted.width()) / 2,
                       rect.y() + (rect.height() - fitted.height()) / 2, fitted.width(),
                       fitted.height());
    QV_Images::draw(painter, nameForMode(mode), target, _recolouring);
}

QPixmap QV_NamedIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap QV_NamedIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale)
{
    // size is in device pixels here; the image is laid out in points.
    const QSize logical = actualSize(scale > 0 ? (QSizeF(size) / scale).toSize() : size, mode, state);
    if (logical.isEmpty())
        return {};
    // At scale 2 a request for 32x32 is 16x16 points; a 10x10 image stays 10x10 there and gets a
    // 20x20 pixmap.
    QPixmap pm(logical * scale);
    // Set before the painter is made, so that the target below is in points.
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    QV_Images::draw(&painter, nameForMode(mode), QRect(QPoint(0, 0), logical), _recolouring);
    return pm;
}

QSize QV_NamedIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    const QSize natural = QV_Images::naturalSize(_name);
    // A size with a negative side sets no limit.
    if (natural.isEmpty() || !size.isValid())
        return natural;
    // Never larger than asked for; smaller images keep their own size.
    if (natural.width() <= size.width() && natural.height() <= size.height())
        return natural;
    // For example, 48x24 asked for at 16x16 gives 16x8.
    return natural.scaled(size, Qt::KeepAspectRatio);
}

QList<QSize> QV_NamedIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    const QSize natural = QV_Images::naturalSize(_name);
    return natural.isEmpty() ? QList<QSize>{} : QList<QSize>{natural};
}

QString QV_NamedIconEngine::iconName()
{
    return _name;
}

QString QV_NamedIconEngine::key() const
{
    return QStringLiteral("QV_NamedIconEngine");
}

QIconEngine* QV_NamedIconEngine::clone() const
{
    // The copy needs only the name and colours, since parsed SVGs stay in the cache of QV_Images.
    return new QV_NamedIconEngine(_name, _recolouring);
}

bool QV_NamedIconEngine::isNull()
{
    return !QV_Images::exists(_name);
}
