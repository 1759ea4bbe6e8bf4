// Speed, pitch and loop controls driven through the real buttons, sliders and fields.
#include "transport/QV_LoopButton.h"
#include "audio/engine/QV_AudioEngine.h"
#include "transport/transport_harness.h"
#include "ui/QV_Slider.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace qvtest;

namespace {

// Every test starts with a six second tone loaded and works on the same controller that the view's
// controls change. Checks read the controller, the engine and the widgets, so a control that
// updates just one of them fails.
class PracticeControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(6.0))), 0); }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    TransportHarness t;
    // Bound to the controller inside t, so t has to stay declared before it.
    QV_AudioController& c = *t.controller;
};

TEST_F(PracticeControlsTest, SpeedStepsDownFromHundredAndEveryControlFollows)
{
    // Each click takes 5 off the last value: 100 becomes 95, then 90, then 85. The value changes
    // at once while the slider is still gliding, so the slider is judged by its glide target and
    // not by where it stands.
    for (float expected : {95.0f, 90.0f, 85.0f}) {
        click(t.view->speedButton(0));
        EXPECT_FLOAT_EQ(c.playbackSpeedPct(), expected);
        EXPECT_NE(t.view->playbackSpeedSlider()->runningAnimation(), nullptr); // it glides
        EXPECT_DOUBLE_EQ(glideTarget(t.view->playbackSpeedSlider()), expected);
        EXPECT_EQ(t.view->playbackSpeedTextField()->text(), QString::number(expected, 'f', 1));
    }
    // The controller counts in percent, the engine as a ratio: 85 becomes 0.85.
    EXPECT_FLOAT_EQ(QV_AudioEngine::shared().playbackRate(), 0.85f);
    click(t.view->speedButton(1));
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 100.0f);
}

TEST_F(PracticeControlsTest, SpeedStepsAreAddedToTheValueAndClampedToTheSlider)
{
    // 97.5 + 5 gives 102.5: the step is added as it is, with no rounding to a multiple of 5.
    c.setPlaybackSpeedPct(97.5f);
    click(t.view->speedButton(2));
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 102.5f);

    // At the lower limit 25 - 5 would be 20 and stays 25; further down 198 + 5 would be 203 and
    // ends at 200.
    c.setPlaybackSpeedPct(QV_AudioController::kSpeedMinimum);
    click(t.view->speedButton(0));
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 25.0f);
    c.setPlaybackSpeedPct(198.0f);
    click(t.view->speedButton(2));
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 200.0f);
}

TEST_F(PracticeControlsTest, TypedSpeedIsClampedAndZeroOrAWordRestoresTheField)
{
    c.setPlaybackSpeedPct(90.0f);
    struct Case {
        const char* typed;
        float speed;
    };
    // The order matters, because the speed carries over from case to case. The first four inputs
    // are refused and must leave the 90 set above, so they come before the ones that change it.
    // Numbers out of range are clamped, 500 to 200 and 10 to 25, and a trailing percent sign is
    // accepted.
    const Case cases[] = {{"0", 90.0f}, {"slow", 90.0f}, {"", 90.0f}, {"nan", 90.0f}, {"500", 200.0f},
                          {"10", 25.0f}, {"72.5", 72.5f}, {"66%", 66.0f}};
    for (const Case& k : cases) {
        t.typeInto(t.view->playbackSpeedTextField(), k.typed);
        EXPECT_FLOAT_EQ(c.playbackSpeedPct(), k.speed) << k.typed;
        // The field is rewritten after refused input too, so "slow" turns back into "90.0".
        EXPECT_EQ(t.view->playbackSpeedTextField()->text(), QString::number(k.speed, 'f', 1)) << k.typed;
    }
}

TEST_F(PracticeControlsTest, PitchResetsStepsFromTheTruncatedValueAndIgnoresTypedZero)
{
    c.setPlaybackPitch(-300.0f);
    click(t.view->pitchButton(1));
    EXPECT_FLOAT_EQ(c.playbackPitch(), 0.0f);

    // The fraction is cut off, not rounded: 150.7 reads as 150. One step up of 100 cents gives
    // 250, and two steps down give 50.
    c.setPlaybackPitch(150.7f);
    EXPECT_FLOAT_EQ(c.playbackPitch(), 150.0f); // read back in whole cents
    click(t.view->pitchButton(2));
    EXPECT_FLOAT_EQ(c.playbackPitch(), 250.0f);
    click(t.view->pitchButton(0));
    click(t.view->pitchButton(0));
    EXPECT_FLOAT_EQ(c.playbackPitch(), 50.0f);

    // A typed zero counts as refused input, so the reset button is the way back to 0 here.
    t.typeInto(t.view->playbackPitchTextField(), "0");
    EXPECT_FLOAT_EQ(c.playbackPitch(), 50.0f);
    EXPECT_EQ(t.view->playbackPitchTextField()->text(), "50");
    t.typeInto(t.view->playbackPitchTextField(), "-2000");
    EXPECT_FLOAT_EQ(c.playbackPitch(), -1200.0f);
    EXPECT_FLOAT_EQ(QV_AudioEngine::shared().playbackPitch(), -1200.0f);
    // 1150 + 100 would be 1250 and stops at the upper limit of 1200.
    c.setPlaybackPitch(1150.0f);
    click(t.view->pitchButton(2));
    EXPECT_FLOAT_EQ(c.playbackPitch(), 1200.0f);
}

TEST_F(PracticeControlsTest, DraggingASliderSetsTheValueAndTheField)
{
    QV_Slider* slider = t.view->playbackSpeedSlider();
    const QPoint middle(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, middle);
    // The drag ends at three quarters of the width. The exact value depends on the slider's
    // geometry, so the test asks only for more than the middle, (25 + 200) / 2 = 112.5.
    QTest::mouseMove(slider, middle + QPoint(slider->width() / 4, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, middle + QPoint(slider->width() / 4, 0));
    const float speed = c.playbackSpeedPct();
    EXPECT_GT(speed, 112.5f); // past the middle of 25..200
    EXPECT_LE(speed, 200.0f);
    EXPECT_NEAR(slider->doubleValue(), speed, 0.05);
    EXPECT_EQ(t.view->playbackSpeedTextField()->text(), QString::number(speed, 'f', 1));
}

TEST_F(PracticeControlsTest, LoopButtonCyclesThroughStartLoopAndOff)
{
    QV_LoopButton* loop = t.view->loopButton();
    c.setCurrentFrame(44100);
    // The first click stores the current frame as A, and nothing loops until a second click
    // supplies B.
    click(loop);
    EXPECT_EQ(loop->state(), QV_LoopButton::Mixed);
    EXPECT_EQ(loop->imageName(), "LoopButton2");
    EXPECT_TRUE(c.loopStartIsSet());
    EXPECT_FALSE(c.isLooping());
    EXPECT_EQ(c.loopStartFrame(), 44100u);

    c.setCurrentFrame(220500);
    click(loop);
    EXPECT_EQ(loop->state(), QV_LoopButton::On);
    EXPECT_EQ(loop->imageName(), "LoopButton3");
    EXPECT_TRUE(c.isLooping());
    EXPECT_EQ(c.loopEndFrame(), 220500u);

    // Playing on from B jumps back to A.
    c.setIsRunning(true);
    // Eight blocks are 4096 frames. Starting on B, the position must come out shortly after A; the
    // upper bound of twelve blocks leaves some slack.
    pullFrames(512 * 8);
    EXPECT_LT(c.currentFrame(), 44100u + 512 * 12);
    EXPECT_GE(c.currentFrame(), 44100u);

    click(loop);
    EXPECT_EQ(loop->state(), QV_LoopButton::Off);
    EXPECT_EQ(loop->imageName(), "LoopButton1");
    EXPECT_FALSE(c.loopStartIsSet());
    EXPECT_FALSE(c.isLooping());
    // 220000 + 4096 = 224096, which crosses the former B at 220500 and would jump back if the loop
    // were still on.
    c.setCurrentFrame(220000);
    pullFrames(512 * 8);
    EXPECT_GT(c.currentFrame(), 220500u); // runs on past B
}

TEST_F(PracticeControlsTest, AnEndAtOrTooCloseAfterTheStartIsNotALoop)
{
    QV_LoopButton* loop = t.view->loopButton();
    c.setCurrentFrame(44100);
    click(loop);
    // The ends lie before A, on A, and one frame short of two crossfade lengths after it. Each
    // click is refused and leaves the button at Mixed with A unchanged, which is why the next end
    // can be tried without setting A again.
    for (uint64_t end : {uint64_t(44100 - 5000), uint64_t(44100), uint64_t(44100 + 2 * QV_AudioEngine::kLoopCrossfadeFrames - 1)}) {
        c.setCurrentFrame(end);
        click(loop);
        EXPECT_EQ(loop->state(), QV_LoopButton::Mixed) << end;
        EXPECT_EQ(loop->imageName(), "LoopButton2") << end;
        EXPECT_FALSE(c.isLooping()) << end;
        EXPECT_TRUE(c.loopStartIsSet()) << end;
        EXPECT_EQ(c.loopStartFrame(), 44100u) << end;
    }
    // Exactly two crossfade lengths is the shortest loop that is accepted.
    c.setCurrentFrame(44100 + 2 * QV_AudioEngine::kLoopCrossfadeFrames);
    click(loop);
    EXPECT_EQ(loop->state(), QV_LoopButton::On);
    EXPECT_TRUE(c.isLooping());
}

TEST_F(PracticeControlsTest, ANewLoadClearsTheLoop)
{
    // A at 1000 and B at 5000 form a loop of 4000 frames, confirmed before the second load so that
    // the checks below have something to clear.
    c.setCurrentFrame(1000);
    click(t.view->loopButton());
    c.setCurrentFrame(5000);
    click(t.view->loopButton());
    ASSERT_TRUE(c.isLooping());

    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(1.0))), 0);
    EXPECT_EQ(t.view->loopButton()->state(), QV_LoopButton::Off);
    EXPECT_EQ(t.view->loopButton()->imageName(), "LoopButton1");
    EXPECT_FALSE(c.isLooping());
    EXPECT_FALSE(c.loopStartIsSet());
    EXPECT_EQ(c.loopStartFrame(), 0u);
    EXPECT_EQ(c.loopEndFrame(), 0u);
}

} // namespace
