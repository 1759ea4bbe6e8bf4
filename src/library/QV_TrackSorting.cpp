/*
 * Reorders a list of track records in place by one or more keys. Each record's value under each
 * key is first turned into a comparable form, with one collator serving the whole call, and kept
 * in a flat table. The sort then moves only row numbers, comparing table entries, and the records
 * are put in that order at the end.
 */
#include "library/QV_TrackSorting.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <optional>
#include <variant>
#include <vector>

namespace {

// One record's value under one key, made comparable once before sorting.
using SortValue = std::variant<std::monostate, double, QCollatorSortKey>;

// The stored type picks the kind: numbers and booleans become a double, anything else the sort key
// of its text, so the sort's many comparisons need not collate text again.
SortValue sortValue(const QVariant& value, const QCollator& collator)
{
    if (!value.isValid())
        return std::monostate();
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QUrl:
        return collator.sortKey(value.toUrl().toString());
    default:
        return collator.sortKey(value.toString());
    }
}

int compareValues(const SortValue& a, const SortValue& b)
{
    // Values of different kinds rank by their place in the variant: absent, then numbers, then
    // texts.
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const double* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const QCollatorSortKey* x = std::get_if<QCollatorSortKey>(&a))
        return x->compare(std::get<QCollatorSortKey>(b));
    return 0;
}

} // namespace

void qvSortTracks(QList<QV_Track>& tracks, const QList<QV_SortDescriptor>& sortList)
{
    if (sortList.isEmpty() || tracks.size() < 2)
        return;
    // The C locale (no locale set, as under a bare session) would compare code points, putting
    // "Été" after "Wrong"; the Unicode root order used for English is the sensible fallback.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);

    const qsizetype n = tracks.size();
    const qsizetype keys = sortList.size();
    // Row i holds record i's values, one per key: with 2 keys, record 3 has entries 6 and 7.
    std::vector<SortValue> values(static_cast<size_t>(n * keys));
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype k = 0; k < keys; ++k)
            values[size_t(i * keys + k)] = sortValue(tracks[i]->value(sortList[k].key), collator);

    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype k = 0; k < keys; ++k) {
            const int c = compareValues(values[size_t(a * keys + k)], values[size_t(b * keys + k)]);
            // A descending key flips the test instead of reversing the result, so tied records
            // keep their order there too.
            if (c != 0)
                return sortList[k].ascending ? c < 0 : c > 0;
        }
        return false;
    });

    QList<QV_Track> sorted;
    sorted.reserve(n);
    for (qsizetype i : order)
        sorted.append(tracks[i]);
    tracks = std::move(sorted);
}
