// Loop times as typed and shown: m:ss.mmm.
#include "practice/QV_LoopTime.h"

#include <gtest/gtest.h>

// Puts a table of typed strings through parse(), an empty optional marking text it must refuse,
// then checks format() and one trip through both. A comma counts as a decimal point, and digits
// past the millisecond are dropped.
TEST(LoopTime, ReadsWhatAPersonTypesAndNothingElse)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1:05.250", 65.25}, {"1:05.25", 65.25}, {"1:05,5", 65.5}, {"65.25", 65.25}, {"1:05", 65.0},
        {"0:7", 7.0},        {" 2:00.001 ", 120.001}, {"0.1234", 0.123}, {"10:00.000", 600.0},
        {"1:60", std::nullopt}, {"-1.0", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"1:2:3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> read = QV_LoopTime::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(read.has_value(), c.seconds.has_value());
        if (read) {
            EXPECT_NEAR(*read, *c.seconds, 1e-9);
        }
    }
    EXPECT_EQ(QV_LoopTime::format(65.25), "1:05.250");
    EXPECT_EQ(QV_LoopTime::format(0.0004), "0:00.000");
    // 599.9996 s is 599999.6 ms, which rounds to 600000. Rounding the seconds apart from the
    // minutes would show 9:60.000.
    EXPECT_EQ(QV_LoopTime::format(599.9996), "10:00.000") << "rounded to the millisecond, carried";
    EXPECT_EQ(QV_LoopTime::parse(QV_LoopTime::format(123.456)), 123.456);
}
