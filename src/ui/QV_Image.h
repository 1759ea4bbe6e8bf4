#pragma once

#include <QIcon>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// The program's images by name: the SVG resources under ":/images/NAME.svg". A name without a
// resource gives no image (a null icon, an empty size, nothing drawn).
class QV_Image
{
public:
    static bool exists(const QString& name);
    static QString resourcePath(const QString& name);

    // The image's own size in points (the SVG's width and height); empty when there is none.
    static QSize size(const QString& name);

    // Draws the image scaled into target; does nothing for a name without a resource.
    static void draw(QPainter* painter, const QString& name, const QRectF& target);

    // An icon for the image, whose name() is the image's name and whose Selected mode shows the
    // "Light" variant. Null when the name has no resource.
    static QIcon named(const QString& name);

    // The name of an image's form for a row background: every "Light" is removed from name, and
    // "Light" appended once when dark is true. Applying it again never gives "LightLight".
    static QString lightName(const QString& name, bool dark);
};
