/*
 * Turns preset dictionaries of any shape into typed values and supplies the manual preset. Every
 * question about an id goes through idNumber(), which keeps "no usable id" apart from 0; idValue()
 * and wholeID() fold that case into 0, while hasID(), and with it isFixed(), does not. No state is
 * kept between calls.
 */
#include "equalizer/QV_PresetRecord.h"

#include "platform/plist/QV_PlistNumber.h"
#include "platform/plist/QV_PropertyList.h"
#include "ui/QV_NumberValue.h"

#include <algorithm>
#include <cmath>

namespace QV_PresetRecord {

namespace {

// A number as the platform reads it from a property-list value: numbers and booleans directly,
// text by its leading number.
double numberValue(const QVariant& value)
{
    if (qvIsPlistNumber(value) || value.typeId() == QMetaType::Bool)
        return value.toDouble();
    return QV_NumberValue::floatValue(value);
}

} // namespace

std::optional<double> idNumber(const QVariantMap& record)
{
    const QVariant id = record.value("id");
    double number = 0.0;
    bool ok = false;
    if (qvIsPlistNumber(id))
        number = id.toDouble(&ok);
    else if (id.typeId() == QMetaType::QString)
        number = id.toString().trimmed().toDouble(&ok);
    // Text such as "nan" or "inf" converts with ok set, so finiteness needs its own test. " 7 "
    // gives 7, "7a" gives nothing.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

double idValue(const QVariantMap& record)
{
    return idNumber(record).value_or(0.0);
}

qlonglong wholeID(const QVariantMap& record)
{
    // Far beyond any real id; keeps a hostile value from overflowing "largest + 1".
    constexpr double limit = 9.0e15;
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined: 1e300 becomes 9.0e15, 3.9 becomes 3.
    return qlonglong(std::trunc(std::clamp(idValue(record), -limit, limit)));
}

bool hasID(const QVariantMap& record, double wanted)
{
    const std::optional<double> id = idNumber(record);
    return id && *id == wanted;
}

QString name(const QVariantMap& record)
{
    return record.value("name").toString();
}

bool isFixed(const QVariantMap& record)
{
    // The key's presence decides, so even an empty "persistent" makes a preset fixed.
    return record.contains("persistent") || hasID(record, kManualPresetID);
}

QList<std::optional<float>> levels(const QVariantMap& record)
{
    QList<std::optional<float>> gains;
    const QVariant stored = record.value("levels");
    if (stored.typeId() != QMetaType::QVariantList)
        return gains;
    for (const QVariant& level : stored.toList()) {
        // 1e300 is finite as a double but not as a float, hence both tests. Bad entries keep their
        // place, so the index stays the band: 3, 1e300, 5 gives 3, nothing, 5.
        const double gain = numberValue(level);
        if (std::isfinite(gain) && std::isfinite(float(gain)))
            gains.append(float(gain));
        else
            gains.append(std::nullopt);
    }
    return gains;
}

QVariantList levelList(const QList<float>& gains)
{
    QVariantList list;
    for (float gain : gains)
        list.append(QVariant::fromValue(gain));
    return list;
}

QVariantMap defaultManualPreset()
{
    if (const auto shipped = QV_PropertyList::readArray(":/EQPresets.plist")) {
        for (const QVariant& entry : *shipped) {
            const QVariantMap record = entry.toMap();
            if (entry.typeId() == QMetaType::QVariantMap && hasID(record, kManualPresetID))
                return record;
        }
    }
    return QVariantMap{
        {"id", kManualPresetID},
        {"name", QStringLiteral("Manual")},
        {"levels", levelList(QList<float>(kBandCount, 0.0f))},
        {"persistent", QStringLiteral("100")},
    };
}

} // namespace QV_PresetRecord
