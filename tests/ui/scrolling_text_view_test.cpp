/*
 * Checks how a text view places its string: centred and still when it is narrower than the view,
 * otherwise scrolling left from x = 5 by one unit a step, with a second copy following after a gap
 * of 25. A subclass replaces the text measure with a set number, and a helper calls the scroll
 * step directly, so positions can be stated exactly. The measure has to be set before the string,
 * since setting the string settles placement and scrolling. The last test uses real fonts, because
 * it looks at painted pixels.
 */
#include "ui/QV_ScrollingTextView.h"
#include "ui/colour_checks.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The view with a fixed text measure, so the geometry does not depend on the installed fonts.
class FixedWidthTextView : public QV_ScrollingTextView
{
public:
    double measure = 0.0;

protected:
    double measureString(const QString& text) const override
    {
        return text.isEmpty() ? 0.0 : measure;
    }
};

// Steps the scroll by hand. No events are processed between the calls, so a timer cannot slip in
// extra steps and n calls move the text by exactly n.
void tick(QV_ScrollingTextView& view, int times)
{
    for (int i = 0; i < times; ++i)
        view.scrollText();
}

} // namespace

TEST(ScrollingTextView, CentresTextNarrowerThanTheViewAndScrollsTheRest)
{
    struct Case {
        double textWidth;
        bool scrolls;
        double x;
    };
    // View 200 wide: narrower text is centred; text exactly as wide as the view scrolls; the
    // empty text measures 0 and is centred.
    const Case cases[] = {{100.0, false, 50.0}, {199.0, false, 0.5}, {200.0, true, 5.0},
                          {300.0, true, 5.0}, {0.0, false, 100.0}};
    // Centred cases follow (200 - width) / 2: 100 gives 50, 199 gives 0.5 and the empty text gives
    // 100. The half pixel shows that x is not rounded.
    for (const Case& c : cases) {
        FixedWidthTextView view;
        view.resize(200, 30);
        view.measure = c.textWidth;
        view.setString(c.textWidth > 0 ? QStringLiteral("text") : QString());
        EXPECT_EQ(view.isScrolling(), c.scrolls) << c.textWidth;
        EXPECT_DOUBLE_EQ(view.drawingPoint().x(), c.x) << c.textWidth;
        EXPECT_DOUBLE_EQ(view.drawingPoint().y(), 0.0);
    }
}

TEST(ScrollingTextView, CentredTextNeverMoves)
{
    FixedWidthTextView view;
    view.resize(200, 30);
    view.measure = 120.0;
    view.setString(QStringLiteral("short"));
    // qWait() runs the event loop for three scroll intervals, so a scroll timer left running would
    // have moved the text from (200 - 120) / 2 = 40.
    QTest::qWait(3 * QV_ScrollingTextView::kScrollIntervalMs);
    EXPECT_FALSE(view.isScrolling());
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 40.0);
}

TEST(ScrollingTextView, LongTextLoopsWithASecondCopyAfterAGap)
{
    FixedWidthTextView view;
    view.resize(200, 30);
    view.measure = 300.0;
    view.setString(QStringLiteral("a long title"));
    ASSERT_TRUE(view.isScrolling());

    tick(view, 1);
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 4.0);

    // After 30 steps x is 5 - 30 = -25 and a copy would start at -25 + 300 + 25 = 300. It exists
    // only from the next step, at 299, even though that is still right of the 200 wide view.
    tick(view, 29); // tick 30: one copy only
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), -25.0);
    EXPECT_FALSE(view.secondCopyX().has_value());

    tick(view, 1); // tick 31: the second copy follows at -26 + 300 + 25
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), -26.0);
    ASSERT_TRUE(view.secondCopyX().has_value());
    EXPECT_DOUBLE_EQ(*view.secondCopyX(), 299.0);

    // At tick 306 x would be 5 - 306 = -301, so the first copy ends at -1, out of view. The
    // position becomes that of the second copy, -301 + 325 = 24, and the loop goes on without a
    // visible jump.
    tick(view, 275); // tick 306: the first copy has gone, the second takes its place at 24
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 24.0);
    EXPECT_FALSE(view.secondCopyX().has_value());

    tick(view, 1);
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 23.0);
}

TEST(ScrollingTextView, NewTextStopsTheScrollAndStartsAgainAtFive)
{
    FixedWidthTextView view;
    view.resize(200, 30);
    view.measure = 300.0;
    view.setString(QStringLiteral("first"));
    // Forty steps bring x to -35, where a second copy exists, so the new text must drop both the
    // old position and the copy.
    tick(view, 40);
    view.measure = 50.0;
    view.setString(QStringLiteral("second"));
    EXPECT_FALSE(view.isScrolling());
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 75.0);
    view.measure = 250.0;
    view.setString(QStringLiteral("third"));
    EXPECT_TRUE(view.isScrolling());
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 5.0);
}

TEST(ScrollingTextView, PausesDuringALiveResizeAndResumesOrCentresAfterwards)
{
    QWidget window;
    window.resize(500, 40);
    // Declared after its parent window, so it is destroyed first and leaves the parent's child
    // list. In the other order the window would delete an object on the stack.
    FixedWidthTextView view;
    view.setParent(&window);
    view.resize(200, 30);
    view.measure = 300.0;
    // Shown before any resize, because Qt sends the resize event at once only to a visible widget;
    // a hidden one gets it later.
    window.show();
    view.setString(QStringLiteral("a long title"));
    tick(view, 10);

    view.resize(250, 30);
    EXPECT_TRUE(view.inLiveResize());
    EXPECT_FALSE(view.isScrolling());
    view.viewDidEndLiveResize();
    EXPECT_TRUE(view.isScrolling());
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), -5.0); // resumes where it was

    // Now 400 is wider than the text's 300, so the end of the resize centres it at (400 - 300) / 2
    // = 50 instead of resuming.
    view.resize(400, 30);
    view.viewDidEndLiveResize();
    EXPECT_FALSE(view.isScrolling());
    EXPECT_DOUBLE_EQ(view.drawingPoint().x(), 50.0);

    // The settling timer ends a live resize by itself.
    view.resize(150, 30);
    EXPECT_TRUE(view.inLiveResize());
    // The position is not checked after this wait: events run meanwhile, so the scroll may already
    // have taken some steps.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.inLiveResize(); }, 2000));
    EXPECT_TRUE(view.isScrolling());
}

TEST(ScrollingTextView, DrawsBlackTextWithoutABackground)
{
    QV_ScrollingTextView view;
    view.resize(300, 30);
    view.setString(QStringLiteral("Title"));
    ASSERT_FALSE(view.isScrolling());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps render() from filling the background, so any
    // opaque pixel comes from the view's own painting.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const int left = int(view.drawingPoint().x());
    const int right = int(view.drawingPoint().x() + view.stringWidth());
    EXPECT_GT(uitest::countNear(image, QRect(left, 0, right - left + 1, 30), Qt::black, 60), 10);
    // Outside the text nothing is painted.
    EXPECT_EQ(uitest::countNear(image, QRect(0, 0, left - 2, 30), Qt::transparent, 0),
              (left - 2) * 30);
    // The few pixels left out beside the text allow for glyph edges that reach past the measured
    // width. The count must equal the strip's whole area, so one painted pixel fails it.
    EXPECT_EQ(uitest::countNear(image, QRect(right + 3, 0, 300 - right - 3, 30), Qt::transparent, 0),
              (300 - right - 3) * 30);
}
