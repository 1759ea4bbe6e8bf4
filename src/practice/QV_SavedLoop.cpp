/*
 * Turns a saved loop into a plist dictionary and back, and fits a loop into a song's length.
 * Reading checks each value by itself, so a bad optional entry costs only that entry while a bad
 * edge costs the whole loop. Entries it doesn't recognise travel in otherKeys, which is also what
 * writing starts from.
 */
#include "practice/QV_SavedLoop.h"

#include "platform/plist/QV_PlistNumber.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kName = QStringLiteral("name");
const QString kStart = QStringLiteral("start");
const QString kEnd = QStringLiteral("end");
const QString kLeadIn = QStringLiteral("leadIn");
const QString kGap = QStringLiteral("gap");
const QString kSpeed = QStringLiteral("speed");
const QString kPitch = QStringLiteral("pitch");

std::optional<double> finiteNumber(const QVariant& value)
{
    // std::clamp hands a NaN back unchanged, so durationIn() relies on this finite check.
    if (!qvIsPlistNumber(value) || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

double durationIn(const QVariant& value, double longest)
{
    return std::clamp(finiteNumber(value).value_or(0.0), 0.0, longest);
}
} // namespace

std::optional<QV_SavedLoop> QV_SavedLoop::fromRecord(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap record = value.toMap();
    const std::optional<double> start = finiteNumber(record.value(kStart));
    const std::optional<double> end = finiteNumber(record.value(kEnd));
    if (!start || !end)
        return std::nullopt;
    QV_SavedLoop loop;
    // Edges 12 and 5 become 5 to 12, and -3 and 8 become 0 to 8. Two negative edges give an empty
    // loop at 0, which is still returned.
    loop.start = std::max(0.0, std::min(*start, *end));
    loop.end = std::max(0.0, std::max(*start, *end));
    loop.leadIn = durationIn(record.value(kLeadIn), kMaxLeadInSeconds);
    loop.gap = durationIn(record.value(kGap), kMaxGapSeconds);
    if (record.value(kName).typeId() == QMetaType::QString)
        loop.name = record.value(kName).toString().trimmed();
    if (const auto speed = finiteNumber(record.value(kSpeed)); speed && *speed > 0)
        loop.speed = float(*speed);
    if (const auto pitch = finiteNumber(record.value(kPitch)))
        loop.pitch = float(*pitch);
    // Known keys go even when their value was rejected above, so a malformed speed isn't written
    // back through otherKeys.
    for (const QString& known : {kName, kStart, kEnd, kLeadIn, kGap, kSpeed, kPitch})
        record.remove(known);
    loop.otherKeys = record;
    return loop;
}

QVariantMap QV_SavedLoop::toRecord() const
{
    QVariantMap record = otherKeys;
    record.insert(kName, name);
    record.insert(kStart, start);
    record.insert(kEnd, end);
    record.insert(kLeadIn, leadIn);
    record.insert(kGap, gap);
    if (speed)
        record.insert(kSpeed, double(*speed));
    if (pitch)
        record.insert(kPitch, double(*pitch));
    return record;
}

QV_SavedLoop QV_SavedLoop::clampedToLength(double seconds) const
{
    QV_SavedLoop loop = *this;
    const double length = std::max(0.0, seconds);
    // In a song of 60 seconds, 50 to 70 becomes 50 to 60, but 65 to 70 becomes the empty 60 to 60.
    loop.start = std::min(loop.start, length);
    loop.end = std::min(loop.end, length);
    return loop;
}
