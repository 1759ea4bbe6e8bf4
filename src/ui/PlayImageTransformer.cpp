/*
 * Reads a value as a boolean, maps it to an image name and wraps the icon, with an invalid
 * QVariant replacing a null icon.
 */
#include "ui/PlayImageTransformer.h"

#include "ui/QV_Image.h"
#include "ui/QV_NumberValue.h"

QString PlayImageTransformer::imageNameFor(const QVariant& value)
{
    return QV_NumberValue::boolValue(value) ? QStringLiteral("IsPlaying") : QString();
}

QVariant PlayImageTransformer::transformedValue(const QVariant& value)
{
    const QIcon icon = QV_Image::named(imageNameFor(value));
    return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
}
