// The order of the preset table: fixed presets by "persistent" descending with digits compared as
// numbers, then names without regard to case; ties keep the stored order.
#include "equalizer/QV_PresetOrder.h"

#include <gtest/gtest.h>

namespace {

// Sorts small hand-made record lists with QV_PresetOrder, with no window or settings store
// involved. A "persistent" value puts a record among the fixed presets, which come first; records
// without one follow as user presets. Results are compared as names, or as positions where names
// alone cannot tell ties apart.
QV_PresetRecord fixed(const QString& persistent, const QString& name)
{
    return QV_PresetRecord(QVariantMap{{"persistent", persistent}, {"name", name}});
}

QV_PresetRecord user(const QString& name, int id = 0)
{
    return QV_PresetRecord(QVariantMap{{"name", name}, {"id", id}});
}

QStringList namesOf(const QList<QV_PresetRecord>& records)
{
    QStringList names;
    for (const QV_PresetRecord& record : records)
        names.append(record.name());
    return names;
}

} // namespace

TEST(PresetOrder, FixedByPersistentNumericallyThenNamesWithoutCase)
{
    // As numbers, 100, 90, 10 and 9 descend in that order, while plain text would put "9" ahead of
    // "100". The two entries with "9" are ordered by name.
    const QList<QV_PresetRecord> stored{user("vocal"),          fixed("9", "Pop"),    user("bass cut"),
                              fixed("100", "Manual"), fixed("10", "Jazz"),  user("Bright"),
                              fixed("90", "Rock"),    fixed("9", "acoustic"), fixed("preset9", "B"),
                              fixed("Preset10", "A")};
    const QStringList expected{"A", "B", "Manual", "Rock", "Jazz", "acoustic", "Pop", "bass cut", "Bright", "vocal"};
    EXPECT_EQ(namesOf(QV_PresetOrder().arrangeObjects(stored)), expected);
}

TEST(PresetOrder, TiesKeepTheStoredOrderAndOddElementsSortAsEmptyUserRecords)
{
    const QList<QV_PresetRecord> stored{user("same", 1), QV_PresetRecord(QVariant(42)), user("Same", 2), fixed("5", "x"), user("same", 3)};
    const std::vector<int> positions = QV_PresetOrder().arrangedPositions(stored);
    // Each number is an index into stored. The fixed record leads, the nameless one sorts before
    // "same", and 0, 2, 4 tie.
    EXPECT_EQ(positions, (std::vector<int>{3, 1, 0, 2, 4}));
}

TEST(PresetOrder, CompareIsSymmetric)
{
    const QV_PresetOrder order;
    const QV_PresetRecord records[] = {fixed("100", "Manual"), fixed("10", "b"), user("a"), user("A"), user("")};
    for (const QV_PresetRecord& a : records) {
        // Includes each record against itself, where neither side may come first.
        for (const QV_PresetRecord& b : records)
            EXPECT_EQ(order.compare(a, b) < 0, order.compare(b, a) > 0);
    }
}
