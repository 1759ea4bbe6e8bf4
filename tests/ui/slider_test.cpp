/*
 * Exercises a slider that can jump to a value or glide to it, and that maps real numbers onto the
 * integer positions of a Qt slider. Glides are driven by setting the animation's current time, so
 * no test waits for a clock. Programmatic changes and user moves are told apart by a separate
 * signal for moves, which the mouse and key tests count. Drawing is checked on rendered pixels,
 * with the knob's place taken from the painter and the colours from the theme.
 */
#include "ui/QV_Slider.h"
#include "ui/QV_SliderPainter.h"
#include "ui/QV_Theme.h"
#include "ui/colour_checks.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using uitest::renderedImage;

TEST(Slider, GlidesThroughIntermediateValuesEasingOut)
{
    QV_Slider slider;
    slider.setRange(0, 100);
    QSignalSpy changes(&slider, &QAbstractSlider::valueChanged);
    slider.animateToValue(100);
    QPropertyAnimation* glide = slider.runningAnimation();
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide->duration(), 2 * QV_Slider::kToolkitDefaultDurationMs);

    // Drive the glide on the test's own clock.
    glide->setCurrentTime(glide->duration() / 2);
    const int half = slider.value();
    // A linear glide would stand at 50 here, so anything above 55 shows the curve.
    EXPECT_GT(half, 55); // ease-out: more than half the way at half the time
    EXPECT_LT(half, 100);
    glide->setCurrentTime(glide->duration());
    EXPECT_EQ(slider.value(), 100);
    // One change at half time and one at the end are the least a glide gives; a jump would give a
    // single one.
    EXPECT_GE(changes.count(), 2);
}

TEST(Slider, ValueSetDirectlyJumps)
{
    QV_Slider slider;
    slider.setRange(0, 10);
    QSignalSpy changes(&slider, &QAbstractSlider::valueChanged);
    slider.setValue(10);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 10);
    EXPECT_EQ(slider.runningAnimation(), nullptr);
}

TEST(Slider, GlideOfARealValueEndsExactlyOnIt)
{
    QV_Slider slider;
    // The third argument is the number of steps per unit: -12.0 to 12.0 becomes -120 to 120, and
    // 3.5 is position 35, so it can be hit exactly.
    slider.setDoubleRange(-12.0, 12.0, 10);
    slider.setDoubleValue(0.0);
    slider.animateToDoubleValue(3.5);
    ASSERT_NE(slider.runningAnimation(), nullptr);
    slider.runningAnimation()->setCurrentTime(slider.runningAnimation()->duration());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 3.5);
    // Out of range glides end at the range's edge.
    slider.animateToDoubleValue(40.0);
    // The animation is fetched anew, since the first glide has ended and each call may start
    // another object.
    slider.runningAnimation()->setCurrentTime(slider.runningAnimation()->duration());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 12.0);
}

TEST(Slider, DrawsAnOutlinedGreyTrackAndABlueKnobInBothOrientations)
{
    // Both orientations run the same checks with width and height swapped, and the orientation is
    // printed on failure to tell the rounds apart.
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QV_Slider slider(orientation);
        slider.resize(orientation == Qt::Horizontal ? QSize(120, 21) : QSize(21, 120));
        slider.setRange(0, 100);
        slider.setValue(0);
        const QImage image = renderedImage(slider);

        const QRectF knob = QV_SliderPainter::knobRect(slider);
        const QPoint knobCentre = knob.center().toPoint();
        EXPECT_TRUE(uitest::near(image.pixelColor(knobCentre), QV_Theme::sliderKnob(slider.palette()), 2)) << orientation;
        // At the minimum the knob sits at the left (horizontal) or bottom (vertical) end.
        if (orientation == Qt::Horizontal)
            EXPECT_LT(knobCentre.x(), 20);
        else
            EXPECT_GT(knobCentre.y(), 100);

        // The track's far end is grey; outside the track's inset nothing is drawn.
        const QPoint farTrack = orientation == Qt::Horizontal ? QPoint(100, 10) : QPoint(10, 20);
        EXPECT_TRUE(uitest::near(image.pixelColor(farTrack), QV_Theme::sliderTrack(slider.palette()), 2)) << orientation;
        // Two or three pixels from the long edge of the 21 thick widget. Alpha 0 means that
        // neither track nor background was painted there.
        const QPoint outside = orientation == Qt::Horizontal ? QPoint(100, 2) : QPoint(3, 20);
        EXPECT_EQ(image.pixelColor(outside).alpha(), 0) << orientation;
    }
}

TEST(Slider, PressOnTheTrackMovesTheKnobThereAndDrags)
{
    QV_Slider slider;
    slider.resize(221, 21); // knob 21 wide: 200 points of travel
    slider.setRange(0, 200);
    QSignalSpy moved(&slider, &QV_Slider::doubleSliderMoved);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(160, 10));
    // The knob's centre goes to the press: 160 less half the knob, 10.5, is 149.5 of 200 points of
    // travel, hence 150 give or take 1. The drag to 60 gives 49.5 in the same way.
    EXPECT_NEAR(slider.value(), 150, 1);
    QTest::mouseMove(&slider, QPoint(60, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_NEAR(slider.value(), 50, 1);
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_GE(moved.count(), 2);
}

TEST(Slider, ArrowKeysStepTheValueAsAUserMove)
{
    QV_Slider slider;
    slider.setDoubleRange(-12.0, 12.0, 10);
    // The step is in integer positions: 5 at 10 per unit is 0.5, the value expected after one key
    // press.
    slider.setSingleStep(5);
    slider.setDoubleValue(0.0);
    // Attached after the starting value is set, and still at 1 after the later set and glide, so
    // the count holds the key press alone.
    QSignalSpy moved(&slider, &QV_Slider::doubleSliderMoved);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.5);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_DOUBLE_EQ(moved.at(0).at(0).toDouble(), 0.5);
    // Values set by the program are not user moves.
    slider.setDoubleValue(3.0);
    slider.animateToDoubleValue(6.0);
    slider.runningAnimation()->setCurrentTime(slider.runningAnimation()->duration());
    EXPECT_EQ(moved.count(), 1);
}

TEST(Slider, ValueSetDuringAGlideEndsTheGlide)
{
    QV_Slider slider;
    slider.setDoubleRange(-12.0, 12.0, 10);
    slider.animateToDoubleValue(12.0);
    // A QPointer, because stopping the glide may delete the animation, and the test looks at it
    // again afterwards.
    QPointer<QPropertyAnimation> glide = slider.runningAnimation();
    ASSERT_TRUE(glide);
    glide->setCurrentTime(100);
    slider.setDoubleValue(-3.0); // e.g. a value typed into the band's box
    EXPECT_EQ(slider.runningAnimation(), nullptr);
    // If the stopped animation still exists, driving it to its end must not pull the value from
    // -3.0 to 12.0.
    if (glide)
        glide->setCurrentTime(glide->duration());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), -3.0);

    // Plain integer positions this time: 100 stands for 10.0, and the 5 set below for 0.5.
    slider.animateToValue(100);
    ASSERT_NE(slider.runningAnimation(), nullptr);
    slider.setValue(5); // QSlider's own setter too
    EXPECT_EQ(slider.runningAnimation(), nullptr);
}
