#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// A track's length as minutes and seconds, "M:SS" (minutes unpadded, no hours field), truncated
// to whole seconds. A missing value gives the empty text; 0 gives "0:00". One-way, stateless.
class SecondsToMinutesTransformer
{
public:
    static QMetaType transformedValueClass() { return QMetaType::fromType<QString>(); }
    static bool allowsReverseTransformation() { return false; }

    static QVariant transformedValue(const QVariant& value) { return text(value); }
    static QString text(const QVariant& value);
};
