// The loop editor panel driven as a user drives it: real mouse drags on the waveform, the nudge
// keys and buttons, typed times; the engine's loop frames follow, and the chain's output wraps
// at the new edges.
#include "practice/practice_harness.h"
#include "practice/QV_LoopTime.h"
#include "support/audio_fixtures.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Each test loads a ten-second noise song into a fresh harness, acts on the panel, window or
// waveform view, and then reads the shared engine to see where the loop landed. Mouse positions
// become frames through the view's own mapping, so the expected edges follow its current zoom and
// scroll. One test also renders audio and compares it sample by sample with the stored song. The
// engine is one shared instance, so each test sets the loop or position it depends on before it
// acts.
constexpr uint32_t kF = QV_AudioEngine::kLoopCrossfadeFrames;

class LoopEditorPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::ToneFile tone;
        tone.kind = qvtest::AudioFileKind::Wav;
        tone.seconds = 10.0;
        // The render test compares output with the stored song for equality. On a steady tone, a
        // frame one period away would look the same and a misplaced edge could pass.
        tone.noiseAmplitude = 0.2; // every sample its own, so a frame's place can be told
        song = songs.filePath("song.wav");
        ASSERT_EQ(qvtest::writeToneFile(song, tone), QString());
        harness = std::make_unique<qvtest::PracticeHarness>(home.programFolder());
        ASSERT_EQ(harness->load(qvtest::practiceTrack(song)), QVStatus::noErr);
    }
    // The harness is torn down here, while the temporary home and song folder it was given still
    // exist; the fixture's members are destroyed later.
    void TearDown() override { harness.reset(); }

    // Presses at one point, moves in eight equal steps and releases at the other. From x 100 to x
    // 300 the moves land on 125, 150 and so on up to 300, so the last move is already at the
    // release point.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* view = harness->view();
        QTest::mousePress(view, Qt::LeftButton, modifiers, from);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(view, from + (to - from) * i / steps);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, to);
    }
    // The answer depends on the view's zoom and scroll at the moment of the call, so a frame that
    // must outlast a zoom has to be read beforehand.
    uint64_t frameAt(int x) const { return harness->view()->frameAtX(x); }
    // Points into the first channel of the engine's loaded song. The caller keeps the frame, and
    // whatever it reads after it, inside the song.
    const float* songAt(uint64_t frame) const { return QV_AudioEngine::shared().store().channelBuffers[0].get() + frame; }

    qvtest::TempHome home;
    QTemporaryDir songs;
    QString song;
    std::unique_ptr<qvtest::PracticeHarness> harness;
};

TEST_F(LoopEditorPanel, DraggingAcrossSetsALoopAndDraggingItsEdgesMovesThem)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    const int y = harness->view()->height() / 2;
    drag({100, y}, {300, y});
    ASSERT_TRUE(engine.isLooping());
    EXPECT_EQ(engine.loopStartFrame(), frameAt(100));
    EXPECT_EQ(engine.loopEndFrame(), frameAt(300));
    EXPECT_EQ(harness->panel->startField()->text(), QV_LoopTime::format(double(frameAt(100)) / 44100.0));

    // The edge is grabbed where the view draws it now, asked from the engine's frame, because the
    // press has to hit the edge itself to move it instead of starting a new loop.
    drag(harness->pointAtFrame(engine.loopStartFrame()), {160, y});
    EXPECT_EQ(engine.loopStartFrame(), frameAt(160));
    drag(harness->pointAtFrame(engine.loopEndFrame()), {420, y});
    EXPECT_EQ(engine.loopEndFrame(), frameAt(420));
    EXPECT_EQ(engine.loopStartFrame(), frameAt(160)) << "the other edge stays";

    // An edge dragged past the other stops the shortest loop before it.
    drag(harness->pointAtFrame(engine.loopStartFrame()), {600, y});
    // A is dragged to x 600, well past B at x 420. It stops two crossfade lengths before B, so
    // that is the shortest loop the drag leaves, and B does not give way.
    EXPECT_EQ(engine.loopStartFrame(), frameAt(420) - 2 * kF);
    EXPECT_TRUE(engine.isLooping());
}

TEST_F(LoopEditorPanel, KeysButtonsAndTypedTimesMoveTheEdgesAndTheLoopSoundsThere)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    ASSERT_TRUE(harness->practice->setLoopFrames(88200, 176400)); // 2 s to 4 s
    harness->window->activateWindow();
    harness->window->setFocus();

    // The nudges add up from here, so each expected value carries the earlier ones. A goes 88200,
    // 88641, 84231 and ends at 84672 after the last button; B goes 176400, 180810, 180369, 175959.
    QTest::keyClick(harness->window.get(), Qt::Key_BracketRight);
    EXPECT_EQ(engine.loopStartFrame(), 88200u + 441u) << "] moves A 10 ms later";
    QTest::keyClick(harness->window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(engine.loopStartFrame(), 88200u + 441u - 4410u) << "Ctrl+[ moves A 100 ms earlier";
    QTest::keyClick(harness->window.get(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(engine.loopEndFrame(), 176400u + 4410u);
    QTest::keyClick(harness->window.get(), Qt::Key_Comma);
    EXPECT_EQ(engine.loopEndFrame(), 176400u + 4410u - 441u);
    // The button is picked by edge and step: 0 is A, 1 is B, and the second number is the shift in
    // milliseconds, so -100 takes 4410 frames off B.
    QTest::mouseClick(harness->panel->nudgeButton(1, -100), Qt::LeftButton);
    EXPECT_EQ(engine.loopEndFrame(), 176400u - 441u);
    QTest::mouseClick(harness->panel->nudgeButton(0, 10), Qt::LeftButton);
    EXPECT_EQ(engine.loopStartFrame(), 88200u + 2 * 441u - 4410u);

    harness->typeInto(harness->panel->startField(), "0:02.500");
    EXPECT_EQ(engine.loopStartFrame(), 110250u);
    // A typed length keeps A and moves B: 110250 + 1.25 × 44100 = 165375 frames, which the end
    // field then shows as 3.75 s.
    harness->typeInto(harness->panel->lengthField(), "1.25");
    EXPECT_EQ(engine.loopEndFrame(), 110250u + 55125u);
    EXPECT_EQ(harness->panel->endField()->text(), "0:03.750");
    harness->typeInto(harness->panel->endField(), "not a time");
    EXPECT_EQ(engine.loopEndFrame(), 110250u + 55125u) << "nonsense changes nothing";
    // The rejected text is also replaced by the time still in force, so the field does not
    // disagree with the engine.
    EXPECT_EQ(harness->panel->endField()->text(), "0:03.750");

    // Played from A: the loop runs to the new B and comes back to the new A.
    const uint64_t a = engine.loopStartFrame(), b = engine.loopEndFrame(), length = b - a;
    harness->controller->setCurrentFrame(a);
    harness->controller->setIsRunning(true);
    // Long enough for one whole pass, the crossfade, the thousand frames compared after it and one
    // more crossfade length to spare.
    const std::vector<float> out = harness->render(size_t(length + 2 * kF + 1000));
    // The first, middle and last frame of the pass must be the song unchanged, so no blending may
    // reach back before B.
    for (size_t k : {size_t(0), size_t(length / 2), size_t(length - 1)})
        EXPECT_EQ(out[k], *songAt(a + k)) << k;
    // The comparison starts one crossfade length after the wrap, because the frames before that
    // may be a blend of two places in the song.
    for (size_t k = kF; k < kF + 1000; k += 97)
        EXPECT_EQ(out[size_t(length) + k], *songAt(a + k)) << "after the wrap, " << k;
}

TEST_F(LoopEditorPanel, AClickSeeksAndAShiftClickBeforeAPlaysTheLeadInKeepingTheLoop)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    ASSERT_TRUE(harness->practice->setLoopFrames(frameAt(400), frameAt(600)));
    const int y = harness->view()->height() / 2;
    QTest::mouseClick(harness->view(), Qt::LeftButton, Qt::NoModifier, {200, y});
    EXPECT_EQ(engine.currentFrame(), frameAt(400)) << "a plain click before A goes to A";
    QTest::mouseClick(harness->view(), Qt::LeftButton, Qt::NoModifier, {500, y});
    EXPECT_EQ(engine.currentFrame(), frameAt(500));
    QTest::mouseClick(harness->view(), Qt::LeftButton, Qt::ShiftModifier, {200, y});
    EXPECT_EQ(engine.currentFrame(), frameAt(200));
    EXPECT_TRUE(engine.isLooping());
    EXPECT_EQ(engine.loopStartFrame(), frameAt(400));
}

TEST_F(LoopEditorPanel, TheWheelZoomsAroundThePointerAndTheViewFollowsPlayback)
{
    QV_LoopWaveformView* view = harness->view();
    const double whole = view->framesPerPixel();
    // Read before the wheel event, since the same x stands for another frame once the zoom has
    // changed.
    const uint64_t under = frameAt(300);
    // Qt reports 120 units for one notch of an ordinary wheel, so 480 is four notches and the zoom
    // is expected to change by the step to the fourth power.
    QWheelEvent wheel(QPointF(300, 40), view->mapToGlobal(QPointF(300, 40)), {}, {0, 480}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(view->framesPerPixel(), whole / std::pow(QV_LoopWaveformView::kZoomStep, 4), 1e-6);
    // The frame under the pointer may shift by up to one pixel's worth of frames at the new zoom.
    EXPECT_NEAR(double(frameAt(300)), double(under), view->framesPerPixel());

    QV_AudioEngine::shared().setCurrentFrame(400000); // far outside the zoomed view
    view->followPlayPosition();
    EXPECT_LE(view->firstFrame(), 400000.0);
    EXPECT_GT(view->firstFrame() + view->framesPerPixel() * view->width(), 400000.0);

    QTest::keyClick(harness->window.get(), Qt::Key_Minus);
    // One press of minus undoes one of the four steps, which leaves three.
    EXPECT_NEAR(view->framesPerPixel(), whole / std::pow(QV_LoopWaveformView::kZoomStep, 3), 1e-6);
}

TEST_F(LoopEditorPanel, LeadInAndGapGoToTheEngine)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    harness->panel->leadInBox()->setValue(2.5);
    harness->panel->gapBox()->setValue(1.0);
    EXPECT_EQ(engine.loopLeadInFrames(), 110250u);
    EXPECT_EQ(engine.loopGapFrames(), 44100u);
    // Both values were set above, to 2.5 s and 1 s, so the zero that follows comes from the song
    // change and not from a default.
    harness->practice->songWillChange();
    EXPECT_EQ(engine.loopLeadInFrames(), 0u) << "a new song starts without them";
}

} // namespace
