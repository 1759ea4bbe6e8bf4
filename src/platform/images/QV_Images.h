#pragma once
// Images by name: the SVG resource ":/images/NAME.svg", rendered at the size asked for and at the
// screen's device pixel ratio, so they stay crisp on HiDPI screens. A name without a resource
// gives a null icon/pixmap/image ("no image"), never a placeholder.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QV_Images {
public:
    static bool exists(const QString& name);
    // The resource path of name (":/images/NAME.svg"), whether it exists or not.
    static QString resourcePath(const QString& name);
    // An icon that renders the SVG afresh at every size and ratio it is drawn at.
    static QIcon icon(const QString& name);
    // devicePixelRatio 0 means the application's (the primary screen's) ratio.
    static QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio = 0);
    static QImage image(const QString& name, QSize size, qreal devicePixelRatio = 0);
    // The SVG's own size in logical pixels (an invalid size for a missing name).
    static QSize naturalSize(const QString& name);
};
