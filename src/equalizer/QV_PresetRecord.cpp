/*
 * Reads and edits one preset entry held as a raw variant, and converts between stored lists and
 * records. Readers go through fields(), which turns an entry of another shape into an empty map,
 * so a missing or malformed value becomes an empty result rather than an error. Edits go through
 * setField(), which rewrites one key of a copied map and puts the map back. storedList() returns
 * the raw variants, so entries nobody edited leave as they came.
 */
#include "equalizer/QV_PresetRecord.h"

#include "platform/plist/QV_PlistNumber.h"
#include "platform/plist/QV_PropertyList.h"
#include "ui/QV_NumberValue.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kID = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kLevels = QStringLiteral("levels");
const QString kPersistent = QStringLiteral("persistent");

// A number as the platform reads it from a property-list value: numbers and booleans directly,
// text by its leading number.
double numberValue(const QVariant& value)
{
    if (qvIsPlistNumber(value) || value.typeId() == QMetaType::Bool)
        return value.toDouble();
    return QV_NumberValue::floatValue(value);
}

} // namespace

QV_PresetRecord::QV_PresetRecord(qlonglong id, const QString& name, const QList<float>& levels)
    : _stored(QVariantMap{{kID, id}, {kName, name}, {kLevels, levelList(levels)}})
{
}

QV_PresetRecord QV_PresetRecord::defaultManualPreset()
{
    if (const auto shipped = QV_PropertyList::readArray(":/EQPresets.plist")) {
        for (const QVariant& entry : *shipped) {
            const QV_PresetRecord record(entry);
            if (entry.typeId() == QMetaType::QVariantMap && record.isManualPreset())
                return record;
        }
    }
    QV_PresetRecord manual(kManualPresetID, QStringLiteral("Manual"), QList<float>(kBandCount, 0.0f));
    // The constructor writes no "persistent", so it is added here as text, the form that
    // persistent() reads back.
    manual.setField(kPersistent, QStringLiteral("100"));
    return manual;
}

QList<QV_PresetRecord> QV_PresetRecord::listFromStored(const QVariantList& stored)
{
    QList<QV_PresetRecord> records;
    records.reserve(stored.size());
    // Entries that are no dictionaries get a record too, so positions in both lists stay equal.
    for (const QVariant& entry : stored)
        records.append(QV_PresetRecord(entry));
    return records;
}

QVariantList QV_PresetRecord::storedList(const QList<QV_PresetRecord>& records)
{
    QVariantList stored;
    stored.reserve(records.size());
    for (const QV_PresetRecord& record : records)
        stored.append(record._stored);
    return stored;
}

QVariantMap QV_PresetRecord::fields() const
{
    return _stored.typeId() == QMetaType::QVariantMap ? _stored.toMap() : QVariantMap();
}

void QV_PresetRecord::setField(const QString& key, const QVariant& value)
{
    // For an entry that is no dictionary this map starts empty, so the first edit replaces the old
    // value with a map holding just this key.
    QVariantMap map = fields();
    map.insert(key, value);
    _stored = map;
}

std::optional<double> QV_PresetRecord::idNumber() const
{
    const QVariant id = field(kID);
    double number = 0.0;
    bool ok = false;
    if (qvIsPlistNumber(id))
        number = id.toDouble(&ok);
    else if (id.typeId() == QMetaType::QString)
        number = id.toString().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" converts successfully, so the finite check is needed as well as
    // ok.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

qlonglong QV_PresetRecord::wholeID() const
{
    // Far beyond any real id; keeps a hostile value from overflowing "largest + 1".
    constexpr double limit = 9.0e15;
    // The limit lies below 2^53, where a double still holds whole numbers exactly; 7.9 gives 7 and
    // -7.9 gives -7.
    return qlonglong(std::trunc(std::clamp(idValue(), -limit, limit)));
}

QVariant QV_PresetRecord::storableID() const
{
    const double id = idValue();
    if (id == std::trunc(id))
        return wholeID();
    return id;
}

bool QV_PresetRecord::hasID(double wanted) const
{
    // Tests the optional rather than idValue(), whose fallback of 0 would make a record without an
    // "id" match the manual preset.
    const std::optional<double> id = idNumber();
    return id && *id == wanted;
}

QString QV_PresetRecord::name() const
{
    return field(kName).toString();
}

std::optional<QString> QV_PresetRecord::persistent() const
{
    const QVariantMap map = fields();
    const auto found = map.constFind(kPersistent);
    // The key's presence decides, not its value: an empty text still makes the preset fixed.
    if (found == map.cend())
        return std::nullopt;
    return found->toString();
}

QList<std::optional<float>> QV_PresetRecord::levels() const
{
    QList<std::optional<float>> gains;
    const QVariant stored = field(kLevels);
    if (stored.typeId() != QMetaType::QVariantList)
        return gains;
    for (const QVariant& level : stored.toList()) {
        const double gain = numberValue(level);
        // The second test catches values too large for a float, such as 1e39. The empty entry
        // added instead keeps later gains at their own band index.
        if (std::isfinite(gain) && std::isfinite(float(gain)))
            gains.append(float(gain));
        else
            gains.append(std::nullopt);
    }
    return gains;
}

bool QV_PresetRecord::hasLevelForBand(int band) const
{
    const QVariant stored = field(kLevels);
    return stored.typeId() == QMetaType::QVariantList && band >= 0 && band < stored.toList().size();
}

void QV_PresetRecord::setLevels(const QList<float>& gains)
{
    setField(kLevels, levelList(gains));
}

void QV_PresetRecord::setLevel(int band, float decibels)
{
    // toList() yields a copy, so the changed list must be stored again.
    QVariantList levels = field(kLevels).toList();
    levels[band] = QVariant::fromValue(decibels);
    setField(kLevels, levels);
}

QVariantList QV_PresetRecord::levelList(const QList<float>& gains)
{
    QVariantList list;
    for (float gain : gains)
        list.append(QVariant::fromValue(gain));
    return list;
}
