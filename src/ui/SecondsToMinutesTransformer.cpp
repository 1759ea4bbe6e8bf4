#include "ui/SecondsToMinutesTransformer.h"

#include "ui/QV_NumberValue.h"

#include <cmath>
#include <cstdint>

namespace {

// Truncates toward zero. Negative, NaN and out-of-range inputs (which a track's length never is)
// read as 0 instead of an undefined conversion.
uint64_t wholeSeconds(float seconds)
{
    if (!(seconds > 0.0f))
        return 0;
    if (seconds >= 1.8e19f)
        return 0;
    return static_cast<uint64_t>(seconds);
}

} // namespace

QString SecondsToMinutesTransformer::text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("");
    const uint64_t n = wholeSeconds(QV_NumberValue::floatValue(value));
    return QString::asprintf("%llu:%.2llu", static_cast<unsigned long long>(n / 60),
                             static_cast<unsigned long long>(n % 60));
}
