#pragma once
// How a list is sorted: the track-record key to sort by and the direction. Comparison is always
// the default one, so two descriptors are equal when key and direction are.
#include <QString>

struct QV_SortDescriptor {
    QString key;
    bool ascending = true;

    bool operator==(const QV_SortDescriptor&) const = default;

    // The sort every list has unless the user chose another: "order", ascending.
    static QV_SortDescriptor defaultSort() { return {QStringLiteral("order"), true}; }
};
