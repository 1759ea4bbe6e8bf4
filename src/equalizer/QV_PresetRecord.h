#pragma once
// Reading and making equalizer preset records: dictionaries with "id" (whole number), "name"
// (text), "levels" (ten gains in dB, lowest band first) and, on fixed presets only, "persistent"
// (a text that orders the fixed presets; the manual preset, "id" 0, carries the greatest).
// Records come from a file the user can edit, so every reader here accepts any shape.
#include <QString>
#include <QVariant>

#include <optional>

namespace QV_PresetRecord {

inline constexpr int kBandCount = 10;
inline constexpr qlonglong kManualPresetID = 0;

// The record's "id" when it is a number (or a text holding only a number); nothing otherwise, so
// a record with a broken "id" is never taken for the manual preset.
std::optional<double> idNumber(const QVariantMap& record);
// The "id" as a number, 0 when it has none.
double idValue(const QVariantMap& record);
// The "id" as a whole number, for finding the largest one.
qlonglong wholeID(const QVariantMap& record);
// Whether the record has an "id" numerically equal to wanted.
bool hasID(const QVariantMap& record, double wanted);

QString name(const QVariantMap& record);
// Fixed presets (those with "persistent", and the manual preset whatever it carries) are never
// removed: for them the add/remove button adds.
bool isFixed(const QVariantMap& record);

// The gains stored under "levels": empty when "levels" is missing or not a list. An entry that is
// not a finite number gives no value (std::nullopt), so it leaves its band alone.
QList<std::optional<float>> levels(const QVariantMap& record);

// A list of ten gains stored as property-list reals.
QVariantList levelList(const QList<float>& gains);

// The manual preset as shipped (from the program's own preset list), or a flat one when the
// resource cannot be read.
QVariantMap defaultManualPreset();

} // namespace QV_PresetRecord
