#pragma once
// Images by name: the SVG resource ":/images/NAME.svg". A name without a resource gives no image
// (a null icon, pixmap or image, an empty size, nothing drawn), never a placeholder. Parsed SVGs
// are kept for the life of the program: the set is small and fixed, and rows and buttons draw
// them over and over. Main thread only, like all painting.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

class QPainter;

class QV_Images {
public:
    // Colours of an image drawn as others: each pair is (the colour the SVG names, the colour
    // drawn instead), so an image can follow the desktop's theme.
    using Recolouring = std::vector<std::pair<QColor, QColor>>;

    static bool exists(const QString& name);
    // The resource path of name (":/images/NAME.svg"), whether it exists or not.
    static QString resourcePath(const QString& name);
    // The SVG's own size in logical pixels (an empty size for a missing name).
    static QSize naturalSize(const QString& name);

    // Draws the image scaled into target; does nothing for a name without a resource.
    static void draw(QPainter* painter, const QString& name, const QRectF& target,
                     const Recolouring& recolouring = {});

    // An icon that paints the SVG afresh at every size and ratio, recoloured as asked, whose
    // name() is the image's name and whose Selected mode shows the "Light" variant (see
    // QV_NamedIconEngine).
    static QIcon icon(const QString& name, const Recolouring& recolouring = {});
    // devicePixelRatio 0 means the application's (the primary screen's) ratio.
    static QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio = 0);
    static QImage image(const QString& name, QSize size, qreal devicePixelRatio = 0);

    // The name of an image's form for a row background: every "Light" is removed from name, and
    // "Light" appended once when dark is true. Applying it again never gives "LightLight".
    static QString lightName(const QString& name, bool dark);
};
