#pragma once
// One equalizer preset as the preset file stores it: "id" (whole number), "name" (text), "levels"
// (ten gains in dB, lowest band first) and, on fixed presets only, "persistent" (a text that
// orders the fixed presets; the manual preset, "id" 0, carries the greatest). The record keeps
// the entry exactly as read, keys this program does not know included, and changes only what it
// is told to, so the file is written back as it was plus those changes. Entries come from a file
// the user can edit, so every reader here accepts any shape.
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QV_PresetRecord {
public:
    static constexpr int kBandCount = 10;
    static constexpr qlonglong kManualPresetID = 0;

    QV_PresetRecord() = default;
    // An entry of the stored list, whatever its shape (one that is no dictionary reads as empty).
    explicit QV_PresetRecord(QVariant stored) : _stored(std::move(stored)) {}
    // A new user preset.
    QV_PresetRecord(qlonglong id, const QString& name, const QList<float>& levels);
    // The manual preset as shipped (from the program's own preset list), or a flat one when the
    // resource cannot be read.
    static QV_PresetRecord defaultManualPreset();

    static QList<QV_PresetRecord> listFromStored(const QVariantList& stored);
    static QVariantList storedList(const QList<QV_PresetRecord>& records);
    // The entry to write back.
    const QVariant& stored() const { return _stored; }

    // The "id" when it is a number (or a text holding only a number); nothing otherwise, so a
    // record with a broken "id" is never taken for the manual preset.
    std::optional<double> idNumber() const;
    // The "id" as a number, 0 when it has none.
    double idValue() const { return idNumber().value_or(0.0); }
    // The "id" as a whole number, for finding the largest one.
    qlonglong wholeID() const;
    // The "id" as the user defaults keep it: a whole number when it is one.
    QVariant storableID() const;
    // Whether the record has an "id" numerically equal to wanted.
    bool hasID(double wanted) const;
    bool isManualPreset() const { return hasID(kManualPresetID); }

    QString name() const;
    // "persistent" as text, when the record has one.
    std::optional<QString> persistent() const;
    // Fixed presets (those with "persistent", and the manual preset whatever it carries) are never
    // removed: for them the add/remove button adds.
    bool isFixed() const { return persistent().has_value() || isManualPreset(); }

    // The gains stored under "levels": empty when "levels" is missing or not a list. An entry that
    // is not a finite number gives no value (std::nullopt), so it leaves its band alone.
    QList<std::optional<float>> levels() const;
    // Whether "levels" is a list that reaches band.
    bool hasLevelForBand(int band) const;
    void setLevels(const QList<float>& gains);
    // Sets one band's stored gain; "levels" must reach it (hasLevelForBand).
    void setLevel(int band, float decibels);

    // A list of gains stored as property-list reals.
    static QVariantList levelList(const QList<float>& gains);

private:
    QVariantMap fields() const;
    QVariant field(const QString& key) const { return fields().value(key); }
    void setField(const QString& key, const QVariant& value);

    QVariant _stored;
};
