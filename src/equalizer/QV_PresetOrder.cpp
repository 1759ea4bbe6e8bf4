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

QV_PresetOrder::Keys QV_PresetOrder::keysOf(const QV_PresetRecord& record) const
{
    const std::optional<QString> persistent = record.persistent();
    return {persistent.has_value(), persistent ? std::optional(_standard.sortKey(*persistent)) : std::nullopt,
            _caseBlind.sortKey(record.name())};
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

int QV_PresetOrder::compare(const QV_PresetRecord& a, const QV_PresetRecord& b) const
{
    return compareKeys(keysOf(a), keysOf(b));
}

std::vector<int> QV_PresetOrder::arrangedPositions(const QList<QV_PresetRecord>& presets) const
{
    // Each preset's keys are made once (collation sort keys compare as the collators do), so
    // sorting many presets compares prepared keys instead of collating texts again and again.
    std::vector<Keys> keys;
    keys.reserve(size_t(presets.size()));
    for (const QV_PresetRecord& record : presets)
        keys.push_back(keysOf(record));
    std::vector<int> positions(keys.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return compareKeys(keys[size_t(a)], keys[size_t(b)]) < 0; });
    return positions;
}

QList<QV_PresetRecord> QV_PresetOrder::arrangeObjects(const QList<QV_PresetRecord>& presets) const
{
    QList<QV_PresetRecord> arranged;
    for (int position : arrangedPositions(presets))
        arranged.append(presets.at(position));
    return arranged;
}
