/*
 * Draws SVG resources into pixel images for a name. Each lookup passes exists() first, so a
 * missing name returns a null or invalid result before a renderer is made. image() picks the ratio
 * and goes through render(), which turns logical size into device pixels, to renderPixels(), which
 * does the drawing; pixmap() converts that result. icon() takes another way: its engine keeps the
 * path alone and parses the SVG again at each request.
 */
#include "platform/images/QV_Images.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Zero or a negative ratio selects the application's; without an application object it is 1.0.
qreal effectiveRatio(qreal ratio)
{
    if (ratio > 0)
        return ratio;
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

// Renders into an image of devicePixels pixels that presents itself at ratio.
QImage renderPixels(const QString& path, QSize devicePixels, qreal ratio)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || devicePixels.isEmpty())
        return {};
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the SVG may leave parts unpainted.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // Set after painting, so that the painter works in plain device pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage render(const QString& path, QSize logicalSize, qreal ratio)
{
    // 16x16 at ratio 1.5 gives 24x24 pixels; 15x15 at 1.25 gives 18.75, rounded to 19x19.
    return renderPixels(path, (QSizeF(logicalSize) * ratio).toSize(), ratio);
}

// Draws the SVG afresh at whatever size and ratio the icon is asked for.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QString path) : _path(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSvgRenderer renderer(_path);
        renderer.render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return QPixmap::fromImage(render(_path, size, 1.0));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Qt asks for the size in device pixels here.
        return QPixmap::fromImage(renderPixels(_path, size, scale));
    }

    QIconEngine* clone() const override { return new SvgIconEngine(_path); }
    QString key() const override { return QStringLiteral("QV_Images"); }

private:
    QString _path;
};

} // namespace

QString QV_Images::resourcePath(const QString& name)
{
    return QStringLiteral(":/images/%1.svg").arg(name);
}

bool QV_Images::exists(const QString& name)
{
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QIcon QV_Images::icon(const QString& name)
{
    if (!exists(name))
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(resourcePath(name)));
}

QImage QV_Images::image(const QString& name, QSize size, qreal devicePixelRatio)
{
    if (!exists(name))
        return {};
    return render(resourcePath(name), size, effectiveRatio(devicePixelRatio));
}

QPixmap QV_Images::pixmap(const QString& name, QSize size, qreal devicePixelRatio)
{
    const QImage img = image(name, size, devicePixelRatio);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QSize QV_Images::naturalSize(const QString& name)
{
    if (!exists(name))
        return {};
    return QSvgRenderer(resourcePath(name)).defaultSize();
}
