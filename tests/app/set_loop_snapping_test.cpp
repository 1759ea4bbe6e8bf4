// Loop edges set by command in the whole program, on a click track the analysis has read: I and O
// pressed as real keys, the loop button clicked and a MIDI note mapped to Set Loop End all mark
// where the user hears and land on a beat within reach; with Shift (Shift+I, Shift+O, a
// Shift-click) a mark stays where it was heard, and a mark farther from every beat stays too.
#include "app/QV_LoopEditorFeature.h"
#include "app/running_program.h"
#include "audio/QV_AudioController.h"
#include "controls/QV_HandsFree.h"
#include "midi/QV_MidiMapper.h"
#include "practice/QV_PracticeController.h"
#include "practice/analysis/QV_BeatSnapping.h"
#include "support/music_signals.h"
#include "transport/QV_LoopButton.h"
#include "transport/QV_TransportView.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Loop = QV_AudioController::LoopState;

TEST(SetLoopSnapping, MarksSetByKeyClickOrPedalLandOnTheNearBeatUnlessShiftIsHeld)
{
    QTemporaryDir songs;
    const QString clicks = songs.filePath("clicks.wav");
    ASSERT_TRUE(qvtest::writeMusicFile(clicks, qvtest::clickTrack(120, 16, 0.5)));
    qvtest::RunningProgram program;
    ASSERT_TRUE(program.isReady());
    ASSERT_TRUE(program.activateMainWindow());
    QV_AudioController* audio = program->audio();
    QV_PracticeController* practice = program->loopEditor()->practice();
    QWidget* table = program->mainWindow()->trackTableView();
    QV_LoopButton* loopButton = program->transportView()->loopButton();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        table->setFocus();
        QTest::keyClick(table, key, modifiers);
    };

    QV_Track track = QV_TrackRecord::create();
    track->setFileURL(QUrl::fromLocalFile(clicks));
    track->setTitle(QStringLiteral("Clicks"));
    ASSERT_EQ(audio->loadTrackObject(track), QVStatus::noErr);
    audio->setPlaying(false); // paused, the heard frame is the current one
    const double rate = practice->sampleRate();
    const auto frameAt = [rate](double seconds) { return uint64_t(std::llround(seconds * rate)); };
    if (!practice->songAnalysis()) { // before the analysis is known a mark stays where it was heard
        audio->setCurrentFrame(frameAt(2.03));
        press(Qt::Key_I);
        EXPECT_EQ(audio->loopStartFrame(), frameAt(2.03));
    }
    ASSERT_TRUE(qvtest::eventually([&] { return practice->songAnalysis() != nullptr; }, 20000));
    ASSERT_TRUE(practice->songAnalysis()->tempoFound);
    // The beats as the analysis placed them (each within 20 ms of a click).
    const std::vector<double>& beats = practice->songAnalysis()->beatSeconds;
    const auto beatNear = [&](double seconds) {
        return *std::min_element(beats.begin(), beats.end(),
                                 [&](double a, double b) { return std::fabs(a - seconds) < std::fabs(b - seconds); });
    };
    const double a = beatNear(2.0), b = beatNear(4.0);
    ASSERT_NEAR(a, 2.0, 0.02);
    ASSERT_NEAR(b, 4.0, 0.02);
    const double reach = QVBeatSnapping::kSnapSeconds;

    QV_MidiMapper* midi = program->handsFree()->midi();
    midi->map(QString::fromLatin1(QVActionName::setLoopEnd), QV_MidiTrigger{QV_MidiTrigger::Kind::Note, 0, 62});
    const struct {
        const char* how;
        double heard;  // seconds
        double lands;  // seconds
        bool isStart;  // A (else B)
        std::function<void()> give;
    } cases[] = {
        {"I near the beat", a + 0.04, a, true, [&] { press(Qt::Key_I); }},
        {"O just before the beat", b - 0.05, b, false, [&] { press(Qt::Key_O); }},
        {"Shift+I", a + 0.04, a + 0.04, true, [&] { press(Qt::Key_I, Qt::ShiftModifier); }},
        {"Shift+O", b - 0.05, b - 0.05, false, [&] { press(Qt::Key_O, Qt::ShiftModifier); }},
        {"I out of reach", a + reach + 0.02, a + reach + 0.02, true, [&] { press(Qt::Key_I); }},
        {"a MIDI note for B", b + 0.03, b, false, [&] { midi->handleEvent({QV_MidiEvent::Kind::NoteOn, 0, 62, 100}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        audio->setCurrentFrame(frameAt(c.heard));
        c.give();
        EXPECT_EQ(c.isStart ? audio->loopStartFrame() : audio->loopEndFrame(), frameAt(c.lands));
    }
    EXPECT_TRUE(audio->isLooping());

    // The loop button marks A, then B, then clears; a Shift-click marks where heard.
    press(Qt::Key_Delete);
    ASSERT_EQ(audio->loopState(), Loop::Off);
    audio->setCurrentFrame(frameAt(a - 0.03));
    QTest::mouseClick(loopButton, Qt::LeftButton);
    EXPECT_EQ(audio->loopStartFrame(), frameAt(a));
    audio->setCurrentFrame(frameAt(b + 0.02));
    QTest::mouseClick(loopButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(audio->loopEndFrame(), frameAt(b + 0.02));
    EXPECT_EQ(audio->loopState(), Loop::Looping);
    // Its key, Ctrl+Shift+L, has Shift in it: that Shift does not count.
    QTest::mouseClick(loopButton, Qt::LeftButton);
    audio->setCurrentFrame(frameAt(b - 0.03));
    press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(audio->loopState(), Loop::StartMarked);
    EXPECT_EQ(audio->loopStartFrame(), frameAt(b));
}

} // namespace
