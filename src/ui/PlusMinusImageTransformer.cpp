/*
 * Picks one of two image names from a value read as a boolean, then loads the icon, turning a null
 * icon into an invalid QVariant.
 */
#include "ui/PlusMinusImageTransformer.h"

#include "ui/QV_Image.h"
#include "ui/QV_NumberValue.h"

QString PlusMinusImageTransformer::imageNameFor(const QVariant& value)
{
    return QV_NumberValue::boolValue(value) ? QStringLiteral("PlusButton") : QStringLiteral("MinusButton");
}

QVariant PlusMinusImageTransformer::transformedValue(const QVariant& value)
{
    const QIcon icon = QV_Image::named(imageNameFor(value));
    return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
}
