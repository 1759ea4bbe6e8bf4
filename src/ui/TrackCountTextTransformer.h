#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// The caption with the number of listed tracks: "" for 0, "1 song", otherwise "N songs" (no
// grouping separator). One-way, stateless.
class TrackCountTextTransformer
{
public:
    static QMetaType transformedValueClass() { return QMetaType::fromType<QString>(); }
    static bool allowsReverseTransformation() { return false; }

    static QVariant transformedValue(const QVariant& value) { return text(value); }
    static QString text(const QVariant& value);
};
