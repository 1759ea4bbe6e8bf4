// How the speed and pitch fields read what was typed and show their values.
#include "ui/QV_TextFieldValue.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFieldValue, ReadsTheLeadingNumberAndAnythingElseAsZero)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"85", 85.0f},     {" 72.5 ", 72.5f}, {"72,5", 72.5f},  {"+5", 5.0f},     {"-300", -300.0f},
        {"\u2212300", -300.0f}, // the typographic minus sign
        {"66%", 66.0f},    {"12abc", 12.0f},  {".5", 0.5f},     {"1e3", 1.0f},    {"abc", 0.0f},
        {"", 0.0f},        {"-", 0.0f},       {"nan", 0.0f},    {"inf", 0.0f},    {"0", 0.0f},
        {"1.2.3", 1.2f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(QV_TextFieldValue::leadingNumber(QString::fromUtf8(k.text)), k.value) << k.text;
    EXPECT_EQ(QV_TextFieldValue::leadingNumber(QString(400, '9')), 0.0f); // too large for a float
}

TEST(TextFieldValue, SpeedShowsOneDecimalAndPitchWholeCentsAsReadBack)
{
    EXPECT_EQ(QV_TextFieldValue::formatSpeed(97.5f), "97.5");
    EXPECT_EQ(QV_TextFieldValue::formatSpeed(100.0f), "100.0");
    EXPECT_EQ(QV_TextFieldValue::formatPitch(150.7f), "150");
    EXPECT_EQ(QV_TextFieldValue::formatPitch(-150.7f), "-150");
    EXPECT_EQ(QV_TextFieldValue::formatPitch(-0.4f), "0");
}

} // namespace
