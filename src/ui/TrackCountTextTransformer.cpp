/*
 * Words a count as a caption; anything but 0 and 1 takes the plural, a negative count included.
 */
#include "ui/TrackCountTextTransformer.h"

#include "ui/QV_NumberValue.h"

QString TrackCountTextTransformer::text(const QVariant& value)
{
    const long count = QV_NumberValue::longValue(value);
    if (count == 0)
        return QStringLiteral("");
    if (count == 1)
        return QStringLiteral("1 song");
    return QString::number(count) + QStringLiteral(" songs");
}
