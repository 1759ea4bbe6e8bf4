#pragma once

#include <QIcon>
#include <QMetaType>
#include <QVariant>

// The picture of the add/remove-preset button: "PlusButton" while the value is true (a fixed preset: adding is what it offers), "MinusButton" otherwise, also for a missing value.
// One-way: values are never converted back. Stateless.
class PlusMinusImageTransformer
{
public:
    static QMetaType transformedValueClass() { return QMetaType::fromType<QIcon>(); }
    static bool allowsReverseTransformation() { return false; }

    // A QIcon (see QV_Image::named) or, for no image, an invalid QVariant.
    static QVariant transformedValue(const QVariant& value);
    static QString imageNameFor(const QVariant& value);
};
