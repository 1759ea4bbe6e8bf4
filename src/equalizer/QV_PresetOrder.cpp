#include "equalizer/QV_PresetOrder.h"

#include <algorithm>
#include <optional>

namespace {

QLocale collationLocale()
{
    const QLocale user;
    // The C locale compares code points only, ignoring the case and numeric settings.
    if (user.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return user;
}

} // namespace

QV_PresetOrder::QV_PresetOrder() : _standard(collationLocale()), _caseBlind(collationLocale())
{
    _standard.setNumericMode(true);
    _standard.setCaseSensitivity(Qt::CaseInsensitive);
    _caseBlind.setCaseSensitivity(Qt::CaseInsensitive);
}

QV_PresetOrder::Keys QV_PresetOrder::keysOf(const QVariant& entry) const
{
    static const QString persistentKey = QStringLiteral("persistent"), nameKey = QStringLiteral("name");
    const QVariantMap record = entry.typeId() == QMetaType::QVariantMap ? entry.toMap() : QVariantMap();
    const auto persistent = record.constFind(persistentKey);
    const bool fixed = persistent != record.cend();
    return {fixed, fixed ? std::optional(_standard.sortKey(persistent->toString())) : std::nullopt,
            _caseBlind.sortKey(record.value(nameKey).toString())};
}

int QV_PresetOrder::compareKeys(const Keys& a, const Keys& b)
{
    if (a.fixed != b.fixed)
        return a.fixed ? -1 : 1;
    if (a.fixed) {
        // Descending: the greater value goes first.
        const int byPersistent = b.persistent->compare(*a.persistent);
        if (byPersistent != 0)
            return byPersistent;
    }
    return a.name.compare(b.name);
}

int QV_PresetOrder::compare(const QVariantMap& a, const QVariantMap& b) const
{
    return compareKeys(keysOf(a), keysOf(b));
}

std::vector<int> QV_PresetOrder::arrangedPositions(const QVariantList& presets) const
{
    // Each preset's keys are made once (collation sort keys compare as the collators do), so
    // sorting many presets compares prepared keys instead of collating texts again and again.
    std::vector<Keys> keys;
    keys.reserve(size_t(presets.size()));
    for (const QVariant& entry : presets)
        keys.push_back(keysOf(entry));
    std::vector<int> positions(keys.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return compareKeys(keys[size_t(a)], keys[size_t(b)]) < 0; });
    return positions;
}

QVariantList QV_PresetOrder::arrangeObjects(const QVariantList& presets) const
{
    QVariantList arranged;
    for (int position : arrangedPositions(presets))
        arranged.append(presets.at(position));
    return arranged;
}
