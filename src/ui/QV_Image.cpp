#include "ui/QV_Image.h"

#include "platform/images/QV_Images.h"
#include "ui/QV_NamedIconEngine.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

// Parsed SVGs are kept for the life of the program: the set of images is small and fixed, and
// rows and buttons draw them over and over. Main thread only, like all painting.
QSvgRenderer* rendererFor(const QString& name)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::shared_ptr<QSvgRenderer> renderer;
        const QString path = QV_Image::resourcePath(name);
        if (!name.isEmpty() && QFile::exists(path)) {
            renderer = std::make_shared<QSvgRenderer>(path);
            if (!renderer->isValid())
                renderer.reset();
        }
        it = cache.insert(name, renderer);
    }
    return it->get();
}

} // namespace

QString QV_Image::resourcePath(const QString& name)
{
    return QV_Images::resourcePath(name);
}

bool QV_Image::exists(const QString& name)
{
    return rendererFor(name) != nullptr;
}

QSize QV_Image::size(const QString& name)
{
    QSvgRenderer* renderer = rendererFor(name);
    return renderer ? renderer->defaultSize() : QSize();
}

void QV_Image::draw(QPainter* painter, const QString& name, const QRectF& target)
{
    if (QSvgRenderer* renderer = rendererFor(name))
        renderer->render(painter, target);
}

QIcon QV_Image::named(const QString& name)
{
    if (!exists(name))
        return QIcon();
    return QIcon(new QV_NamedIconEngine(name));
}

QString QV_Image::lightName(const QString& name, bool dark)
{
    QString base = name;
    base.remove(QStringLiteral("Light"));
    return dark ? base + QStringLiteral("Light") : base;
}
