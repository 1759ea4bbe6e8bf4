/*
 * Checks what QV_Images returns for names it does not have, and the pixel sizes it renders at.
 * Missing names must give null or invalid results rather than a placeholder. The rendering test
 * borrows the first SVG it finds in the resources and is skipped when there is none.
 */
#include "platform/images/QV_Images.h"

#include <QColor>
#include <QDir>
#include <gtest/gtest.h>

namespace {
// Any image the program ships will do; the test only needs one that exists.
QString someImageName()
{
    const QStringList names = QDir(":/images").entryList({"*.svg"});
    // Cuts off ".svg", as QV_Images takes names without the extension.
    return names.isEmpty() ? QString() : names.first().chopped(4);
}

bool hasOpaquePixel(const QImage& image)
{
    // Any alpha above 0 counts, so only a fully transparent image fails.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

TEST(Images, AMissingNameGivesNoImage)
{
    EXPECT_FALSE(QV_Images::exists("NoSuchImage"));
    EXPECT_FALSE(QV_Images::exists(""));
    EXPECT_TRUE(QV_Images::icon("NoSuchImage").isNull());
    EXPECT_TRUE(QV_Images::pixmap("NoSuchImage", {16, 16}).isNull());
    EXPECT_TRUE(QV_Images::image("NoSuchImage", {16, 16}).isNull());
    EXPECT_FALSE(QV_Images::naturalSize("NoSuchImage").isValid());
}

TEST(Images, RendersAtTheDevicePixelRatio)
{
    const QString name = someImageName();
    if (name.isEmpty())
        GTEST_SKIP() << "no image resources yet";
    ASSERT_TRUE(QV_Images::exists(name));
    EXPECT_TRUE(QV_Images::naturalSize(name).isValid());

    const QImage single = QV_Images::image(name, {20, 20}, 1.0);
    const QImage doubled = QV_Images::image(name, {20, 20}, 2.0);
    EXPECT_EQ(single.size(), QSize(20, 20));
    EXPECT_EQ(doubled.size(), QSize(40, 40)) << "device pixels, for a crisp HiDPI image";
    EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_TRUE(hasOpaquePixel(doubled));

    const QIcon icon = QV_Images::icon(name);
    ASSERT_FALSE(icon.isNull());
    // The icon must supply real pixels for the ratio: 32 points at 2.0 are 64 pixels.
    EXPECT_EQ(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
}
