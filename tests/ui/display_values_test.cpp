/*
 * Checks how loosely typed values become the texts and mark icons of a list, and that the named
 * images behind them can be found and painted. The text tests run tables of inputs against
 * expected strings. Marks take two steps: one function picks an image name from a truth value,
 * then icon() turns the name into a variant that is invalid when there is nothing to show. The
 * image tests look pictures up by name and compare sizes and pixels.
 */
#include "ui/QV_DisplayValues.h"
#include "platform/images/QV_Images.h"

#include <QIcon>
#include <gtest/gtest.h>

namespace {

// Returns an empty string for an invalid variant, so a missing icon compares as a plain text
// mismatch and does not crash.
QString iconName(const QVariant& transformed)
{
    return transformed.isValid() ? transformed.value<QIcon>().name() : QString();
}

} // namespace

TEST(DisplayValues, LengthIsTruncatedMinutesAndSeconds)
{
    // Fractions are cut, not rounded (59.9 gives 0:59), and minutes run past the hour: 3725 is 62
    // * 60 + 5, so 62:05. Text is read by its leading number, so " 90.5 s" gives 1:30. A missing
    // value gives no text, while negative and NaN give 0:00.
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(0), "0:00"},        {QVariant(59.9), "0:59"},   {QVariant(60), "1:00"},
        {QVariant(3725), "62:05"},    {QVariant(61.99f), "1:01"}, {QVariant(QStringLiteral("125")), "2:05"}, {QVariant(QStringLiteral(" 90.5 s")), "1:30"},
        {QVariant(), ""},             {QVariant(-5.0), "0:00"},   {QVariant(qQNaN()), "0:00"}};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(QV_DisplayValues::lengthText(input), QString::fromLatin1(expected))
            << input.toString().toStdString();
}

TEST(DisplayValues, TrackCountCountsSongs)
{
    // Zero and a missing count both give an empty text, one takes the singular, and large numbers
    // get no thousands separator.
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(0), ""},      {QVariant(1), "1 song"},          {QVariant(2), "2 songs"},
        {QVariant(1000), "1000 songs"}, {QVariant(qlonglong(30000)), "30000 songs"},
        {QVariant(), ""}};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(QV_DisplayValues::trackCountText(input), QString::fromLatin1(expected));
}

TEST(DisplayValues, MarksGiveTheirImageForTrueAndNoneOrTheOtherForFalseOrMissing)
{
    using namespace QV_DisplayValues;
    // `missing` is a default-built, invalid variant. The integers check that truth is not tied to
    // the bool type.
    const QVariant yes(true), no(false), missing, one(1), zero(0);
    EXPECT_EQ(iconName(icon(playingImageName(yes))), QStringLiteral("IsPlaying"));
    EXPECT_EQ(iconName(icon(playingImageName(one))), QStringLiteral("IsPlaying"));
    EXPECT_FALSE(icon(playingImageName(no)).isValid());
    EXPECT_FALSE(icon(playingImageName(missing)).isValid());

    EXPECT_EQ(iconName(icon(settingsImageName(yes))), QStringLiteral("HasSettings"));
    EXPECT_FALSE(icon(settingsImageName(zero)).isValid());
    EXPECT_FALSE(icon(settingsImageName(missing)).isValid());

    // A fixed preset's "persistent" is a text whose leading digit makes it true.
    EXPECT_EQ(iconName(icon(addRemoveImageName(QVariant(QStringLiteral("2"))))), QStringLiteral("PlusButton"));
    // Add and remove has an image for both outcomes, so "0" and a missing value give the minus
    // where the other marks give nothing.
    EXPECT_EQ(iconName(icon(addRemoveImageName(QVariant(QStringLiteral("0"))))), QStringLiteral("MinusButton"));
    EXPECT_EQ(iconName(icon(addRemoveImageName(missing))), QStringLiteral("MinusButton"));
}

TEST(Images, EveryNamedImageExistsWithTheVariantsTheListsAndButtonsUse)
{
    const char* names[] = {"QVAlbumArt", "SettingsButtonOn", "SettingsButtonOff", "LoopButton1",
                           "LoopButton2", "LoopButton3", "Play", "PlayAlt", "Pause", "PauseAlt",
                           "IsPlaying", "IsPlayingLight", "HasSettings", "HasSettingsLight",
                           "PlusButton", "PlusButtonLight", "MinusButton", "MinusButtonLight",
                           "BackButton", "BackButtonAlt", "ForwardButton", "ForwardButtonAlt",
                           "StepDown", "StepReset", "StepUp", "quaverly"};
    for (const char* name : names) {
        // EXPECT lets the loop carry on, so one run reports every name that fails.
        EXPECT_TRUE(QV_Images::exists(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(QV_Images::naturalSize(QString::fromLatin1(name)).isEmpty()) << name;
    }
    EXPECT_FALSE(QV_Images::exists(QStringLiteral("NoSuchImage")));
    EXPECT_TRUE(QV_Images::icon(QStringLiteral("NoSuchImage")).isNull());
}

TEST(Images, IconPaintsTheLightFormWhenSelectedAndStaysCrispWhenScaled)
{
    const QIcon icon = QV_Images::icon(QStringLiteral("IsPlaying"));
    const QImage normal = icon.pixmap(QSize(16, 16), 2.0, QIcon::Normal).toImage();
    const QImage selected = icon.pixmap(QSize(16, 16), 2.0, QIcon::Selected).toImage();
    // Sixteen logical pixels at ratio 2.0 make 32 device pixels. The test stops if the size
    // differs, because the pixel position below is counted in device pixels.
    ASSERT_EQ(normal.size(), QSize(32, 32)); // rendered for the device pixel ratio
    const QPoint body(8, 16);                // inside the speaker's body
    EXPECT_EQ(normal.pixelColor(body).rgb(), QColor(0x34, 0x98, 0xDB).rgb());
    EXPECT_EQ(selected.pixelColor(body).rgb(), QColor(Qt::white).rgb());
    // Asked for less than its own size, it shrinks to fit.
    const QPixmap small = icon.pixmap(QSize(8, 8), 2.0);
    // Eight logical pixels at ratio 2.0 give 16 device pixels, and dividing by the ratio gives the
    // 8 asked for.
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(small.deviceIndependentSize().toSize(), QSize(8, 8));
}
