/*
 * Maps a truth value to an image name and then to an icon; a null icon becomes an invalid
 * QVariant, so callers can test isValid().
 */
#include "ui/SettingsImageTransformer.h"

#include "ui/QV_Image.h"
#include "ui/QV_NumberValue.h"

QString SettingsImageTransformer::imageNameFor(const QVariant& value)
{
    return QV_NumberValue::boolValue(value) ? QStringLiteral("HasSettings") : QString();
}

QVariant SettingsImageTransformer::transformedValue(const QVariant& value)
{
    const QIcon icon = QV_Image::named(imageNameFor(value));
    return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
}
