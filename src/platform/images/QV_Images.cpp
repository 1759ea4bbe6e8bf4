/*
 * Looks up SVG resources by name, parses them and paints them at the size asked for. Lookups go
 * through rendererFor, whose static cache holds one renderer for each name and recolouring. An
 * icon gets an engine that calls back into draw when it is painted, while image rasterises through
 * draw at once and pixmap converts its result.
 */
#include "platform/images/QV_Images.h"

#include "platform/images/QV_NamedIconEngine.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

// The SVG text of name with the recolouring's colours swapped (in either case of hex digits).
QByteArray recolouredSvg(const QString& path, const QV_Images::Recolouring& recolouring)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    for (const auto& [from, to] : recolouring) {
        // Only the six-digit spelling matches, all lower or all upper case, such as #1a2b3c or
        // #1A2B3C; alpha is dropped. Pairs run in turn over the same text, so a later pair also
        // sees colours put in by an earlier one.
        const QByteArray drawn = to.name(QColor::HexRgb).toLatin1();
        svg.replace(from.name(QColor::HexRgb).toLatin1(), drawn);
        svg.replace(from.name(QColor::HexRgb).toUpper().toLatin1(), drawn);
    }
    return svg;
}

QString cacheKey(const QString& name, const QV_Images::Recolouring& recolouring)
{
    QString key = name;
    // Pairs enter in their given order: "play" with black drawn as white gives "play
    // #000000>#ffffff".
    for (const auto& [from, to] : recolouring)
        key += QLatin1Char(' ') + from.name() + QLatin1Char('>') + to.name();
    return key;
}

// The parsed SVG of name as recoloured, or null when there is no such resource (remembered too).
QSvgRenderer* rendererFor(const QString& name, const QV_Images::Recolouring& recolouring = {})
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = cacheKey(name, recolouring);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::shared_ptr<QSvgRenderer> renderer;
        const QString path = QV_Images::resourcePath(name);
        if (!name.isEmpty() && QFile::exists(path)) {
            renderer = recolouring.empty() ? std::make_shared<QSvgRenderer>(path)
                                           : std::make_shared<QSvgRenderer>(recolouredSvg(path, recolouring));
            // An SVG that cannot be parsed is cached as null, just like a missing one, so it is
            // not tried again.
            if (!renderer->isValid())
                renderer.reset();
        }
        it = cache.insert(key, renderer);
    }
    // The raw pointer stays good because entries are never removed and the cached shared pointer
    // owns the renderer.
    return it->get();
}

qreal effectiveRatio(qreal ratio)
{
    if (ratio > 0)
        return ratio;
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

} // namespace

QString QV_Images::resourcePath(const QString& name)
{
    return QStringLiteral(":/images/%1.svg").arg(name);
}

bool QV_Images::exists(const QString& name)
{
    return rendererFor(name) != nullptr;
}

QSize QV_Images::naturalSize(const QString& name)
{
    QSvgRenderer* renderer = rendererFor(name);
    return renderer ? renderer->defaultSize() : QSize();
}

void QV_Images::draw(QPainter* painter, const QString& name, const QRectF& target,
                     const Recolouring& recolouring)
{
    if (QSvgRenderer* renderer = rendererFor(name, recolouring))
        renderer->render(painter, target);
}

QIcon QV_Images::icon(const QString& name, const Recolouring& recolouring)
{
    if (!exists(name))
        return {};
    return QIcon(new QV_NamedIconEngine(name, recolouring));
}

QImage QV_Images::image(const QString& name, QSize size, qreal devicePixelRatio)
{
    const qreal ratio = effectiveRatio(devicePixelRatio);
    const QSize devicePixels = (QSizeF(size) * ratio).toSize();
    if (!exists(name) || devicePixels.isEmpty())
        return {};
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(&painter, name, QRectF(QPointF(0, 0), devicePixels));
    }
    // Set only after painting: during draw the ratio is still 1, so the target counts device
    // pixels. Set earlier, it would scale the drawing a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

QPixmap QV_Images::pixmap(const QString& name, QSize size, qreal devicePixelRatio)
{
    const QImage img = image(name, size, devicePixelRatio);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QString QV_Images::lightName(const QString& name, bool dark)
{
    // Removal works anywhere in the name and minds case: "LightBulb" with dark true gives
    // "BulbLight".
    QString base = name;
    base.remove(QStringLiteral("Light"));
    return dark ? base + QStringLiteral("Light") : base;
}
