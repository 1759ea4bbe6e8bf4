#pragma once

#include <QIcon>
#include <QMetaType>
#include <QVariant>

// The mark of a track with saved per-song settings: "HasSettings" while true, no image otherwise.
// One-way: values are never converted back. Stateless.
class SettingsImageTransformer
{
public:
    static QMetaType transformedValueClass() { return QMetaType::fromType<QIcon>(); }
    static bool allowsReverseTransformation() { return false; }

    // A QIcon (see QV_Image::named) or, for no image, an invalid QVariant.
    static QVariant transformedValue(const QVariant& value);
    static QString imageNameFor(const QVariant& value);
};
