#include "equalizer/QV_PresetOrder.h"

#include <algorithm>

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

int QV_PresetOrder::compare(const QVariantMap& a, const QVariantMap& b) const
{
    const bool aFixed = a.contains("persistent");
    const bool bFixed = b.contains("persistent");
    if (aFixed != bFixed)
        return aFixed ? -1 : 1;
    if (aFixed) {
        // Descending: the greater value goes first.
        const int byPersistent =
            _standard.compare(b.value("persistent").toString(), a.value("persistent").toString());
        if (byPersistent != 0)
            return byPersistent;
    }
    return _caseBlind.compare(a.value("name").toString(), b.value("name").toString());
}

std::vector<int> QV_PresetOrder::arrangedPositions(const QVariantList& presets) const
{
    std::vector<QVariantMap> records;
    records.reserve(presets.size());
    for (const QVariant& entry : presets)
        records.push_back(entry.typeId() == QMetaType::QVariantMap ? entry.toMap() : QVariantMap());
    std::vector<int> positions(records.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](int a, int b) { return compare(records[a], records[b]) < 0; });
    return positions;
}

QVariantList QV_PresetOrder::arrangeObjects(const QVariantList& presets) const
{
    QVariantList arranged;
    for (int position : arrangedPositions(presets))
        arranged.append(presets.at(position));
    return arranged;
}
