// Loop edges and the song's beats, on a click track the analysis has read: an edge dragged near a
// beat lands on it, with Shift it lands where the pointer is; so does an edge marked by the loop
// commands near a beat, unless Shift is held as it is marked; "Loop These Bars" makes a loop of
// whole bars from the beat heard, and does nothing while the song has no tempo.
#include "practice/QV_LoopBarsCommands.h"
#include "practice/practice_harness.h"
#include "support/music_signals.h"

#include <QAction>
#include <QMouseEvent>

namespace {

constexpr double kRate = 44100;
constexpr double kNearBeat = 0.020; // the beats the analysis places, against the clicks made

class LoopSnapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qvtest::writeMusicFile(songs.filePath("clicks.wav"), qvtest::clickTrack(120, 16, 0.5)));
        harness = std::make_unique<qvtest::PracticeHarness>(home.programFolder());
        bars = new QV_LoopBarsCommands(harness->practice, harness->window.get());
        action(QVActionName::loopTwoBars)->trigger();
        EXPECT_FALSE(QV_AudioEngine::shared().isLooping()) << "no song, no tempo: nothing happens";
        ASSERT_EQ(harness->load(qvtest::practiceTrack(songs.filePath("clicks.wav"))), QVStatus::noErr);
        ASSERT_TRUE(qvtest::eventually([&] { return harness->practice->songAnalysis() != nullptr; }, 20000));
        ASSERT_TRUE(harness->practice->songAnalysis()->tempoFound);
        ASSERT_NEAR(harness->practice->songAnalysis()->beatsPerMinute, 120, 1);
    }
    void TearDown() override { harness.reset(); }

    QAction* action(const char* name) const { return harness->controller->actions()->action(name); }
    QPoint at(double seconds) const { return harness->pointAtFrame(uint64_t(seconds * kRate)); }
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* view = harness->view();
        QTest::mousePress(view, Qt::LeftButton, modifiers, from);
        // QTest's moves carry no modifiers: these carry the keys held, as the window system's do.
        for (int i = 1; i <= 8; ++i) {
            const QPointF point = from + (to - from) * i / 8;
            QMouseEvent move(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, to);
    }
    static double seconds(uint64_t frame) { return double(frame) / kRate; }

    qvtest::TempHome home;
    QTemporaryDir songs;
    std::unique_ptr<qvtest::PracticeHarness> harness;
    QV_LoopBarsCommands* bars = nullptr;
};

TEST_F(LoopSnapping, DraggedEdgesLandOnTheBeatsUnlessShiftIsHeld)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    const double secondsPerPixel = harness->view()->framesPerPixel() / kRate;
    const double offBeat = 4 * secondsPerPixel; // half the snapping reach
    drag(at(2.0 + offBeat), at(4.0 - offBeat));
    ASSERT_TRUE(engine.isLooping());
    EXPECT_NEAR(seconds(engine.loopStartFrame()), 2.0, kNearBeat);
    EXPECT_NEAR(seconds(engine.loopEndFrame()), 4.0, kNearBeat);

    const QPoint free = at(3.5 + offBeat);
    drag(harness->pointAtFrame(engine.loopEndFrame()), free, Qt::ShiftModifier);
    EXPECT_EQ(engine.loopEndFrame(), harness->view()->frameAtX(free.x())) << "with Shift, where the pointer is";
    drag(harness->pointAtFrame(engine.loopEndFrame()), free);
    EXPECT_NEAR(seconds(engine.loopEndFrame()), 3.5, kNearBeat);

    // Far from every beat an edge stays where it is dragged.
    const QPoint between = at(2.75);
    drag(harness->pointAtFrame(engine.loopStartFrame()), between);
    EXPECT_EQ(engine.loopStartFrame(), harness->view()->frameAtX(between.x()));
}

TEST_F(LoopSnapping, MarkedEdgesLandOnTheBeatsUnlessShiftIsHeld)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    const auto markAt = [&](double at, const char* command) {
        harness->controller->seekToFrame(uint64_t(at * kRate));
        action(command)->trigger();
    };
    markAt(2.04, QVActionName::setLoopStart); // marked a little late
    markAt(3.97, QVActionName::setLoopEnd);   // and a little early
    ASSERT_TRUE(engine.isLooping());
    EXPECT_NEAR(seconds(engine.loopStartFrame()), 2.0, kNearBeat);
    EXPECT_NEAR(seconds(engine.loopEndFrame()), 4.0, kNearBeat);

    // Far from every beat an edge stays where it is heard.
    markAt(2.75, QVActionName::setLoopStart);
    EXPECT_EQ(engine.loopStartFrame(), harness->controller->heardFrame());

    // With Shift held as it is marked, an edge near a beat stays where it is heard too.
    QWindow* window = harness->window->windowHandle();
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    markAt(3.04, QVActionName::setLoopStart);
    markAt(5.03, QVActionName::setLoopEnd);
    QTest::keyRelease(window, Qt::Key_Shift);
    EXPECT_EQ(engine.loopStartFrame(), uint64_t(3.04 * kRate));
    EXPECT_EQ(engine.loopEndFrame(), uint64_t(5.03 * kRate));
    ASSERT_TRUE(engine.isLooping());
}

TEST_F(LoopSnapping, LoopTheseBarsMakesWholeBarsFromTheBeatHeard)
{
    harness->controller->seekToFrame(uint64_t(5.2 * kRate)); // in the beat that starts at 5.0 s
    action(QVActionName::loopTwoBars)->trigger();
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    ASSERT_TRUE(engine.isLooping());
    EXPECT_NEAR(seconds(engine.loopStartFrame()), 5.0, kNearBeat);
    EXPECT_NEAR(seconds(engine.loopEndFrame()), 9.0, kNearBeat) << "two bars of four beats at 120 BPM";

    action(QVActionName::loopEightBars)->trigger(); // sixteen seconds from 5.0: the song ends first
    EXPECT_NEAR(seconds(engine.loopStartFrame()), 5.0, kNearBeat);
    EXPECT_EQ(engine.loopEndFrame(), harness->practice->totalFrames());
}

} // namespace
