/*
 * Turns loosely typed model values into list texts, image names and icons, without keeping any
 * state. The text and name functions read their value through QV_NumberValue, and icon() wraps a
 * name's image in a QVariant.
 */
#include "ui/QV_DisplayValues.h"

#include "platform/images/QV_Images.h"
#include "ui/QV_NumberValue.h"

#include <QIcon>

#include <cstdint>

namespace QV_DisplayValues {
namespace {

// Truncates toward zero. Negative, NaN and out-of-range inputs (which a track's length never is)
// read as 0 instead of an undefined conversion.
uint64_t wholeSeconds(float seconds)
{
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(seconds > 0.0f))
        return 0;
    // 1.8e19 lies just below 2^64 (about 1.845e19), so what passes fits the result type.
    if (seconds >= 1.8e19f)
        return 0;
    return static_cast<uint64_t>(seconds);
}

} // namespace

QString lengthText(const QVariant& seconds)
{
    // Checked before reading, since a missing value would read as 0 and show as "0:00".
    if (!seconds.isValid() || seconds.isNull())
        return QStringLiteral("");
    const uint64_t n = wholeSeconds(QV_NumberValue::floatValue(seconds));
    // 125.9 seconds gives n = 125 and "2:05"; 3600 gives "60:00".
    return QString::asprintf("%llu:%.2llu", static_cast<unsigned long long>(n / 60),
                             static_cast<unsigned long long>(n % 60));
}

QString trackCountText(const QVariant& count)
{
    const long n = QV_NumberValue::longValue(count);
    if (n == 0)
        return QStringLiteral("");
    if (n == 1)
        return QStringLiteral("1 song");
    return QString::number(n) + QStringLiteral(" songs");
}

QString playingImageName(const QVariant& isPlaying)
{
    return QV_NumberValue::boolValue(isPlaying) ? QStringLiteral("IsPlaying") : QString();
}

QString settingsImageName(const QVariant& hasSettings)
{
    return QV_NumberValue::boolValue(hasSettings) ? QStringLiteral("HasSettings") : QString();
}

QString addRemoveImageName(const QVariant& isFixedPreset)
{
    return QV_NumberValue::boolValue(isFixedPreset) ? QStringLiteral("PlusButton") : QStringLiteral("MinusButton");
}

QVariant icon(const QString& imageName)
{
    const QIcon named = QV_Images::icon(imageName);
    return named.isNull() ? QVariant() : QVariant::fromValue(named);
}

} // namespace QV_DisplayValues
