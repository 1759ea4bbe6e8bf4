#pragma once
// The order in which the preset table lists the presets: fixed presets first, by "persistent"
// descending (the order file browsers use: case-insensitive, runs of digits by their numeric
// value), then by "name", case-insensitively in the user's locale. Presets equal in both keep
// their stored order. The order is only shown, never written back to the list.
#include "equalizer/QV_PresetRecord.h"

#include <QCollator>
#include <QList>

#include <optional>
#include <vector>

class QV_PresetOrder {
public:
    // Collators for the user's locale (or, where that is the bare C locale, whose comparisons
    // know neither case nor numbers, a neutral one that does).
    QV_PresetOrder();

    // Negative when a goes before b, positive when after, 0 when the two keys are equal.
    int compare(const QV_PresetRecord& a, const QV_PresetRecord& b) const;

    // The positions in presets, in arranged order. Entries that are no dictionaries sort as empty
    // records (no "persistent", empty name).
    std::vector<int> arrangedPositions(const QList<QV_PresetRecord>& presets) const;

    // The presets themselves in arranged order.
    QList<QV_PresetRecord> arrangeObjects(const QList<QV_PresetRecord>& presets) const;

private:
    // What a preset is sorted by, prepared once.
    struct Keys {
        bool fixed;
        std::optional<QCollatorSortKey> persistent;
        QCollatorSortKey name;
    };
    Keys keysOf(const QV_PresetRecord& record) const;
    static int compareKeys(const Keys& a, const Keys& b);

    QCollator _standard;    // "persistent": numeric runs, no case
    QCollator _caseBlind;   // "name": no case
};
