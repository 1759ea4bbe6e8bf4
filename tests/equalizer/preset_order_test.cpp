// The order of the preset table: fixed presets by "persistent" descending with digits compared as
// numbers, then names without regard to case; ties keep the stored order.
#include "equalizer/QV_PresetOrder.h"

#include <gtest/gtest.h>

namespace {

// A record counts as fixed because it carries "persistent"; user() leaves that key out, and this
// alone puts its records in the second group.
QVariantMap fixed(const QString& persistent, const QString& name)
{
    return {{"persistent", persistent}, {"name", name}};
}

QVariantMap user(const QString& name, int id = 0)
{
    return {{"name", name}, {"id", id}};
}

QStringList namesOf(const QVariantList& records)
{
    QStringList names;
    for (const QVariant& record : records)
        names.append(record.toMap().value("name").toString());
    return names;
}

} // namespace

TEST(PresetOrder, FixedByPersistentNumericallyThenNamesWithoutCase)
{
    const QVariantList stored{user("vocal"),          fixed("9", "Pop"),    user("bass cut"),
                              fixed("100", "Manual"), fixed("10", "Jazz"),  user("Bright"),
                              fixed("90", "Rock"),    fixed("9", "acoustic"), fixed("preset9", "B"),
                              fixed("Preset10", "A")};
    // "Preset10" stands above "preset9" because 10 is more than 9 and the capital letter does not
    // count; for the same reason "100" stands above "90" and "9". The two records with "9" tie
    // there, so their names decide: acoustic, then Pop.
    const QStringList expected{"A", "B", "Manual", "Rock", "Jazz", "acoustic", "Pop", "bass cut", "Bright", "vocal"};
    EXPECT_EQ(namesOf(QV_PresetOrder().arrangeObjects(stored)), expected);
}

TEST(PresetOrder, TiesKeepTheStoredOrderAndOddElementsSortAsEmptyUserRecords)
{
    const QVariantList stored{user("same", 1), QVariant(42), user("Same", 2), fixed("5", "x"), user("same", 3)};
    const std::vector<int> positions = QV_PresetOrder().arrangedPositions(stored);
    // Position 3 is the fixed record. The bare 42 at position 1 reads as an empty map, and its
    // empty name precedes "same". Positions 0, 2 and 4 differ only in case.
    EXPECT_EQ(positions, (std::vector<int>{3, 1, 0, 2, 4}));
}

TEST(PresetOrder, CompareIsSymmetric)
{
    const QV_PresetOrder order;
    const QVariantMap records[] = {fixed("100", "Manual"), fixed("10", "b"), user("a"), user("A"), user("")};
    for (const QVariantMap& a : records) {
        // The pairs include each record with itself, where the equality can only hold if compare
        // gives 0.
        for (const QVariantMap& b : records)
            EXPECT_EQ(order.compare(a, b) < 0, order.compare(b, a) > 0);
    }
}
