#include "transport/navigation_harness.h"
#include "support/eventually.h"
#include "ui/QV_Theme.h"

#include <QImage>

using qvtest::NavigationHarness;

namespace {
double channelDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.redF() - b.redF()), std::abs(a.greenF() - b.greenF()), std::abs(a.blueF() - b.blueF())});
}

QColor over(QColor top, double alpha, QColor bottom)
{
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// Pulls the offline output until the engine has played the song to its end.
bool playToTheEnd(NavigationHarness& h)
{
    auto* output = dynamic_cast<QV_OfflineOutputUnit*>(QV_AudioEngine::shared().outputUnit());
    if (!output)
        return false;
    std::vector<float> left(512), right(512);
    for (int i = 0; i < 200 && !h.audio->trackHasEnded(); ++i)
        output->pull(512, left.data(), right.data());
    return h.audio->trackHasEnded();
}

const QColor kGrey = QColor::fromRgbF(0.7412f, 0.7647f, 0.7804f);
// The played part: the application's blue in the shade that stands 3:1 against the grey.
const QColor kBlue = QV_Theme::accentAgainst({kGrey});
} // namespace

TEST(NavigationView, SeekHonoursTheLoopStartButHasNoUpperClamp)
{
    NavigationHarness h;
    h.loadPaused(1.0);
    h.audio->setLoopStartFrame(900);
    h.audio->setLoopStartIsSet(true);
    const struct { uint64_t asked, landed; } cases[] = {{300, 900}, {900, 900}, {901, 901}};
    for (const auto& c : cases) {
        h.nav->seekToFrame(c.asked);
        EXPECT_EQ(h.audio->currentFrame(), c.landed) << c.asked;
    }
    h.audio->setLoopStartIsSet(false);
    h.nav->seekToFrame(300);
    EXPECT_EQ(h.audio->currentFrame(), 300u);

    // A click at the bar's full width asks for the end of the song itself.
    QTest::mouseClick(h.nav, Qt::LeftButton, {}, QPoint(h.nav->width(), h.nav->height() / 2));
    EXPECT_EQ(h.audio->currentFrame(), h.audio->totalFrames());
    QTest::mouseClick(h.nav, Qt::LeftButton, {}, QPoint(h.nav->width() / 4, h.nav->height() / 2));
    EXPECT_EQ(h.audio->currentFrame(), h.audio->totalFrames() / 4);
}

TEST(NavigationView, TimeTexts)
{
    const struct { int64_t seconds; const char* text; } cases[] = {
        {0, "0:00"}, {5, "0:05"}, {59, "0:59"}, {61, "1:01"}, {75, "1:15"}, {3600, "60:00"}, {4000, "66:40"}};
    for (const auto& c : cases)
        EXPECT_EQ(QV_NavigationView::timeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(NavigationView, RefreshShowsPositionAndTotal)
{
    NavigationHarness h;
    h.loadPaused(3.0);
    h.nav->seekToFrame(NavigationHarness::frames(1.5));
    EXPECT_EQ(h.nav->elapsedText(), "0:01");
    EXPECT_EQ(h.nav->totalText(), "0:03");
    EXPECT_NEAR(h.nav->playedPart().playProgress, 0.5, 1e-6);
}

TEST(NavigationView, NothingLoadedDrawsNoPlayedPartAndIgnoresHover)
{
    NavigationHarness h;
    h.nav->updateTimeDisplay();
    EXPECT_EQ(h.nav->playedPart().playProgress, 0.0);
    EXPECT_EQ(h.nav->playedPart().loopStart, 0.0);
    EXPECT_EQ(h.nav->totalText(), "0:00");
    QTest::mouseMove(h.nav, QPoint(100, 10));
    EXPECT_EQ(h.nav->popTimeText(), QString());
    QTest::mouseClick(h.nav, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(h.audio->currentFrame(), 0u);
}

TEST(NavigationView, PlayedPartAlphasBeforeAndAfterTheLoopStart)
{
    NavigationHarness h;
    h.loadPaused(4.0);
    h.nav->resize(400, 24);
    const int y = int(h.nav->barRect().top()) + 2;
    auto render = [&] {
        h.nav->updateTimeDisplay();
        h.nav->finishBlend();
        return h.nav->grab().toImage();
    };

    // Position (25 %) before the loop start (50 %): the whole played part is pale.
    h.audio->setLoopStartFrame(NavigationHarness::frames(2.0));
    h.audio->setLoopStartIsSet(true);
    h.audio->setCurrentFrame(NavigationHarness::frames(1.0));
    QImage image = render();
    EXPECT_LT(channelDistance(image.pixelColor(60, y), over(kBlue, 0.5, kGrey)), 0.02);
    EXPECT_LT(channelDistance(image.pixelColor(150, y), kGrey), 0.02);

    // Position (75 %) after the loop start: pale up to the loop start, full blue after it.
    h.audio->setCurrentFrame(NavigationHarness::frames(3.0));
    image = render();
    EXPECT_LT(channelDistance(image.pixelColor(150, y), over(kBlue, 0.5, kGrey)), 0.02);
    EXPECT_LT(channelDistance(image.pixelColor(250, y), kBlue), 0.02);
    EXPECT_LT(channelDistance(image.pixelColor(350, y), kGrey), 0.02);

    // Without a loop start the played part is full blue.
    h.audio->setLoopStartIsSet(false);
    image = render();
    EXPECT_LT(channelDistance(image.pixelColor(150, y), kBlue), 0.02);
}

TEST(NavigationView, PlayedPartBlendsToANewState)
{
    NavigationHarness h;
    h.loadPaused(4.0);
    h.nav->finishBlend();
    h.audio->setCurrentFrame(NavigationHarness::frames(2.0));
    h.nav->updateTimeDisplay();
    EXPECT_NEAR(h.nav->playedPart().playProgress, 0.5, 1e-6);
    QImage midway = h.nav->grab().toImage();
    const int y = int(h.nav->barRect().top()) + 2;
    // Right after the refresh the drawn part has not reached its new end yet.
    EXPECT_LT(channelDistance(midway.pixelColor(190, y), kGrey), 0.02);
    EXPECT_TRUE(qvtest::eventually([&] { return channelDistance(h.nav->grab().toImage().pixelColor(190, y), kBlue) < 0.02; }, 3000));
}

TEST(NavigationView, HoverLabelIsClampedAndClears)
{
    NavigationHarness h;
    h.loadPaused(200.0);
    const int w = h.nav->width();
    QTest::mouseMove(h.nav, QPoint(0, 10));
    EXPECT_DOUBLE_EQ(h.nav->popTimeX(), 22.0);
    QTest::mouseMove(h.nav, QPoint(w - 1, 10));
    EXPECT_DOUBLE_EQ(h.nav->popTimeX(), w - 22.0);
    QTest::mouseMove(h.nav, QPoint(w / 2, 10));
    EXPECT_EQ(h.nav->popTimeText(), "1:40");

    // Three seconds after the last move the label clears; every move restarts the count.
    EXPECT_TRUE(h.nav->hoverClearTimer()->isActive());
    EXPECT_EQ(h.nav->hoverClearTimer()->interval(), 3000);
    h.nav->hoverClearTimer()->setInterval(100); // the test's own clock: no 3 s wait
    QTest::mouseMove(h.nav, QPoint(w / 2 + 1, 10));
    EXPECT_EQ(h.nav->popTimeText(), "1:40");
    EXPECT_TRUE(qvtest::eventually([&] { return h.nav->popTimeText().isEmpty(); }, 2000));

    QTest::mouseMove(h.nav, QPoint(w / 4, 10));
    EXPECT_EQ(h.nav->popTimeText(), "0:50");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(h.nav, &leave);
    EXPECT_EQ(h.nav->popTimeText(), QString());
}

TEST(NavigationView, TheEndOfASongAdvancesTheQueue)
{
    NavigationHarness h;
    h.queueSongs({0.5, 0.5});
    ASSERT_EQ(h.current(), h.tracks[0]);
    h.audio->setIsRunning(true);
    ASSERT_TRUE(playToTheEnd(h));
    h.audio->clockTick();
    EXPECT_EQ(h.current(), h.tracks[1]);
    EXPECT_FALSE(h.audio->trackHasEnded());
}

TEST(NavigationView, TheHoverLabelHasItsOwnBandAndNeverCoversTheTimes)
{
    NavigationHarness h;
    h.loadPaused(200.0);
    h.nav->finishBlend();
    const QImage plain = h.nav->grab().toImage();
    const int barTop = int(h.nav->barRect().top());
    ASSERT_GT(barTop, 0);
    // Near either end, where the label would meet the elapsed time or the length.
    for (int x : {0, 30, h.nav->width() / 2, h.nav->width() - 30, h.nav->width() - 1}) {
        SCOPED_TRACE(x);
        QTest::mouseMove(h.nav, QPoint(x, barTop + 4));
        ASSERT_FALSE(h.nav->popTimeText().isEmpty());
        const QImage hovered = h.nav->grab().toImage();
        int changedInBand = 0, changedInBar = 0;
        for (int py = 0; py < plain.height(); ++py)
            for (int px = 0; px < plain.width(); ++px)
                if (plain.pixel(px, py) != hovered.pixel(px, py))
                    ++(py < barTop ? changedInBand : changedInBar);
        EXPECT_GT(changedInBand, 0);
        EXPECT_EQ(changedInBar, 0);
    }
    // A click in the band is no click on the bar.
    QTest::mouseClick(h.nav, Qt::LeftButton, {}, QPoint(h.nav->width() / 2, barTop / 2));
    EXPECT_EQ(h.audio->currentFrame(), 0u);
}

TEST(NavigationView, RepaintsOnlyWhenAPixelChanges)
{
    NavigationHarness h;
    h.loadPaused(200.0);
    QTest::qWait(50); // the layout has settled the bar's width
    ASSERT_EQ(h.nav->devicePixelRatioF(), 1.0);
    const uint64_t pixel = h.audio->totalFrames() / uint64_t(h.nav->width());
    ASSERT_GT(pixel, 5000u);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    h.nav->installEventFilter(&counter);
    const uint64_t start = NavigationHarness::frames(100.0);
    h.nav->seekToFrame(start);
    QTest::qWait(2 * QV_NavigationView::kPlayedPartBlendMs);
    counter.paints = 0;

    // Refreshes that move the edge by less than a pixel draw nothing.
    for (uint64_t step = 1; step <= 5; ++step) {
        h.audio->setCurrentFrame(start + step * pixel / 20);
        h.nav->updateTimeDisplay();
        QTest::qWait(20);
    }
    EXPECT_EQ(counter.paints, 0);

    // A pixel further on the bar is drawn at once, and nothing goes on animating afterwards.
    h.audio->setCurrentFrame(start + pixel + pixel / 2);
    h.nav->updateTimeDisplay();
    EXPECT_TRUE(qvtest::eventually([&] { return counter.paints > 0; }, 1000));
    const int afterStep = counter.paints;
    QTest::qWait(3 * QV_NavigationView::kPlayedPartBlendMs);
    EXPECT_EQ(counter.paints, afterStep);
}

TEST(NavigationView, TheTimerRunsWhilePlayingAndRestsOtherwise)
{
    NavigationHarness h;
    h.nav->completeSetup();
    EXPECT_FALSE(h.nav->refreshTimer()->isActive()); // nothing loaded
    h.queueSongs({0.5, 0.5});
    EXPECT_TRUE(qvtest::eventually([&] { return !h.nav->refreshTimer()->isActive(); }, 2000)); // paused

    h.audio->setIsRunning(true);
    ASSERT_TRUE(h.nav->refreshTimer()->isActive());
    EXPECT_LE(h.nav->refreshTimer()->interval(), 250);
    EXPECT_GE(h.nav->refreshTimer()->interval(), QV_NavigationView::kFastestRefreshMs);

    // The engine plays the song to its end and stops by itself: the timer's tick advances.
    ASSERT_TRUE(playToTheEnd(h));
    EXPECT_TRUE(qvtest::eventually([&] { return h.current() == h.tracks[1]; }, 2000));

    // Paused, it rests within a couple of ticks.
    h.audio->setIsRunning(false);
    EXPECT_TRUE(qvtest::eventually([&] { return !h.nav->refreshTimer()->isActive(); }, 2000));
}
