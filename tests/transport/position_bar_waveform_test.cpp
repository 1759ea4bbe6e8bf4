// The position bar with the song's waveform: peaks where the music is and none where it is
// silent, the played part in the blue, and a Shift-click before A that keeps the loop.
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"
#include "transport/QV_NavigationView.h"
#include "ui/QV_Colors.h"

#include <QTemporaryDir>

namespace {

// A song with sound in its first half and silence in its second is loaded for each test, so a
// fraction of the bar tells whether peaks belong there. The bar is created with the harness's
// window as its parent, and the tests drive it by real clicks and by grabbing its picture.
class PositionBarWaveform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Silence from 2.0 of 4.0 seconds puts the border at fraction 0.5 of the bar.
        qvtest::ToneFile tone;
        tone.seconds = 4.0;
        tone.silentFrom = 2.0;
        const QString song = songs.filePath("half.wav");
        ASSERT_EQ(qvtest::writeToneFile(song, tone), QString());
        harness = std::make_unique<qvtest::PracticeHarness>(home.programFolder());
        ASSERT_EQ(harness->load(qvtest::practiceTrack(song)), QVStatus::noErr);
        bar = new QV_NavigationView(harness->window.get());
        bar->setAudio(harness->controller);
        bar->setPractice(harness->practice);
        // At 800 pixels across, x = 200 stands for a quarter of the song.
        bar->setGeometry(0, 0, 800, QV_NavigationView::kHoverBandHeight + 40);
        bar->show();
        bar->completeSetup();
        bar->finishBlend();
    }
    // The window goes first, while the temporary folders still exist; bar is not to be used after
    // this.
    void TearDown() override { harness.reset(); }
    // A pixel of the bar a little above its middle line, at a fraction of the song.
    QColor pixelAt(const QImage& image, double fraction) const
    {
        // Six pixels off the middle, only a peak reaching that high colours the sample.
        const QRectF r = bar->barRect();
        return image.pixelColor(int(r.left() + fraction * r.width()), int(r.center().y() - 6));
    }
    int frameAt(double fraction) const { return int(fraction * double(harness->controller->totalFrames())); }

    qvtest::TempHome home;
    QTemporaryDir songs;
    std::unique_ptr<qvtest::PracticeHarness> harness;
    QV_NavigationView* bar = nullptr;
};

TEST_F(PositionBarWaveform, ShowsPeaksWhereTheToneIsPlayedPartInBlue)
{
    // With the position at 0.25, fraction 0.15 is played tone, 0.4 unplayed tone, and 0.6 to 0.85
    // unplayed silence.
    harness->controller->setCurrentFrame(uint64_t(frameAt(0.25)));
    bar->updateTimeDisplay();
    // Without this the grab could catch the played part still blending towards its new end.
    bar->finishBlend();
    const QImage image = bar->grab().toImage();
    const QColor background = pixelAt(image, 0.8);
    EXPECT_EQ(pixelAt(image, 0.6), background) << "silence: no peak";
    EXPECT_EQ(pixelAt(image, 0.95 - 0.1), background);
    const QColor unplayedTone = pixelAt(image, 0.4);
    const QColor playedTone = pixelAt(image, 0.15);
    EXPECT_NE(unplayedTone, background) << "the tone's peaks show";
    EXPECT_NE(playedTone, unplayedTone);
    EXPECT_GT(playedTone.blue(), playedTone.red() + 60) << "the played part is blue";
    EXPECT_LT(std::abs(unplayedTone.blue() - unplayedTone.red()), 40) << "the rest is grey";
}

TEST_F(PositionBarWaveform, AShiftClickBeforeAPlaysTheLeadInAndKeepsTheLoop)
{
    ASSERT_TRUE(harness->practice->setLoopFrames(uint64_t(frameAt(0.5)), uint64_t(frameAt(0.75))));
    const int y = int(bar->barRect().center().y());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
    EXPECT_EQ(QV_AudioEngine::shared().currentFrame(), uint64_t(frameAt(0.5))) << "a plain click keeps the old rule";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, y));
    // The click resolves to whole pixels, each 1/800 of the song, hence the tolerance.
    EXPECT_NEAR(double(QV_AudioEngine::shared().currentFrame()), frameAt(0.25), 300.0);
    EXPECT_TRUE(QV_AudioEngine::shared().isLooping());
    EXPECT_EQ(QV_AudioEngine::shared().loopStartFrame(), uint64_t(frameAt(0.5)));
}

} // namespace
