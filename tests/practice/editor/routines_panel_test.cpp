// The practice routines' panel in a shown window over the real playback core, its chain pulled
// offline: the speed trainer and the count-in driven by real key presses and clicks, the speed
// stepping at the loop's wraps, a stop or a speed set by hand pausing the trainer; the count-in
// before each repeat as rendered; Tune to A440 on an analysed song; the taps' tempo; the
// settings kept in their own file.
#include "practice/QV_CountIn.h"
#include "practice/QV_RoutineSettings.h"
#include "practice/QV_SpeedTrainer.h"
#include "practice/QV_TapTempo.h"
#include "practice/editor/QV_RoutinesPanel.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

using namespace qvtest;

namespace {

// The practice harness with the routines' panel, and the playback core's commands carried by the
// window (as the main window carries them), with a play button.
struct RoutinesHarness : PracticeHarness {
    explicit RoutinesHarness(const QString& programFolder) : PracticeHarness(programFolder)
    {
        trainer = new QV_SpeedTrainer(controller, window.get());
        countIn = new QV_CountIn(controller, practice, window.get());
        routines = new QV_RoutinesPanel(trainer, countIn, practice, window.get());
        window->layout()->addWidget(routines);
        window->addActions(controller->actions()->actions());
        play = new QToolButton(window.get());
        play->setDefaultAction(controller->action(QVActionName::playPause));
        window->layout()->addWidget(play);
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~RoutinesHarness() { controller->setPlaying(false); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        window->activateWindow();
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
    }
    void typeValue(QAbstractSpinBox* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        routines->setFocus();
    }
    QString status() const { return routines->trainerStatus()->text(); }

    QV_SpeedTrainer* trainer = nullptr;
    QV_CountIn* countIn = nullptr;
    QV_RoutinesPanel* routines = nullptr;
    QToolButton* play = nullptr;
};

QString toneSong(const QTemporaryDir& dir, double frequency, double amplitude, double seconds)
{
    const QString path = dir.filePath(QStringLiteral("tone-%1.wav").arg(frequency));
    ToneFile tone;
    tone.seconds = seconds;
    tone.frequencies = {frequency};
    tone.amplitude = amplitude;
    EXPECT_EQ(writeToneFile(path, tone), QString());
    return path;
}

TEST(TapTempo, TheSpacingOfTheLastTaps)
{
    const struct {
        const char* name;
        std::vector<double> taps;
        std::optional<double> bpm;
    } cases[] = {
        {"one tap is no tempo", {1000}, std::nullopt},
        {"half a second apart", {0, 500, 1000, 1500}, 120.0},
        {"the mean spacing", {0, 400, 1000}, 120.0},
        {"a pause over two seconds starts again", {0, 500, 3000, 3750}, 80.0},
        {"a bounce is ignored", {0, 30, 600}, 100.0},
        {"the last eight taps", {0, 100, 200, 300, 400, 500, 600, 700, 800, 1400, 2000, 2600, 3200, 3800, 4400, 5000, 5600}, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QV_TapTempo tempo;
        std::optional<double> last;
        for (double ms : c.taps)
            last = tempo.tap(ms);
        ASSERT_EQ(last.has_value(), c.bpm.has_value());
        if (c.bpm) {
            EXPECT_NEAR(*last, *c.bpm, 1e-9);
        }
    }
}

TEST(RoutineSettings, KeptInTheirOwnFileAndBrokenValuesFallBack)
{
    TempHome home;
    QV_SpeedTrainerPlan plan;
    plan.startPercent = 62;
    plan.stepPercent = 4;
    plan.repeatsPerStep = 3;
    plan.targetPercent = 94;
    plan.restartAtTarget = true;
    QVRoutineSettings::writeTrainerPlan(plan);
    QV_CountInSettings countIn;
    countIn.on = true;
    countIn.clicks = 8;
    countIn.volume = 0.25;
    countIn.beforeEachRepeat = true;
    countIn.tappedBeatsPerMinute = 96;
    QVRoutineSettings::writeCountIn(countIn);
    EXPECT_TRUE(QVRoutineSettings::filePath().startsWith(home.home()));
    const QV_SpeedTrainerPlan read = QVRoutineSettings::readTrainerPlan();
    EXPECT_EQ(read.startPercent, 62);
    EXPECT_EQ(read.stepPercent, 4);
    EXPECT_EQ(read.repeatsPerStep, 3);
    EXPECT_EQ(read.targetPercent, 94);
    EXPECT_TRUE(read.restartAtTarget);
    EXPECT_EQ(QVRoutineSettings::readCountIn(), countIn);

    {
        QSettings file(QVRoutineSettings::filePath(), QSettings::IniFormat);
        file.setValue("SpeedTrainer/start", "fast");
        file.setValue("SpeedTrainer/repeatsPerStep", "1e300");
        file.setValue("SpeedTrainer/startAgainAtTarget", "perhaps");
        file.setValue("CountIn/clicks", -3);
        file.setValue("CountIn/volume", "nan");
        file.setValue("CountIn/tappedTempo", 5000);
    }
    const QV_SpeedTrainerPlan broken = QVRoutineSettings::readTrainerPlan();
    EXPECT_EQ(broken.startPercent, QV_SpeedTrainerPlan().startPercent);
    EXPECT_EQ(broken.repeatsPerStep, 1000000) << "a count out of reach is held where the plan's range clamps it";
    EXPECT_EQ(broken.restartAtTarget, QV_SpeedTrainerPlan().restartAtTarget);
    const QV_CountInSettings brokenCountIn = QVRoutineSettings::readCountIn();
    EXPECT_EQ(brokenCountIn.clicks, QV_CountInSettings::kMinimumClicks);
    EXPECT_EQ(brokenCountIn.volume, QV_CountInSettings().volume);
    EXPECT_EQ(brokenCountIn.tappedBeatsPerMinute, 0) << "no tempo to count in at: the song's own";
}

TEST(RoutinesPanel, TheTrainerStepsAtTheWrapsAndPausesForAStopOrASpeedSetByHand)
{
    TempHome home;
    QTemporaryDir songs;
    RoutinesHarness h(home.programFolder());
    ASSERT_EQ(h.load(practiceTrack(toneSong(songs, 440, 0.3, 6))), QVStatus::noErr);

    // Without a loop the trainer does not start, and says why.
    h.press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Off);
    EXPECT_FALSE(h.routines->action(QVRoutineAction::toggleTrainer)->isChecked());
    EXPECT_EQ(h.status(), "Set a loop to train on");

    // 80 % to 100 % by 10, one repeat each, over a loop of 0.2 s.
    const uint64_t a = 44100, b = 44100 + 8820;
    h.controller->setLoop(a, b);
    h.controller->setCurrentFrame(a);
    h.typeValue(h.routines->startBox(), "80");
    h.typeValue(h.routines->stepBox(), "10");
    h.typeValue(h.routines->repeatsBox(), "1");
    h.typeValue(h.routines->targetBox(), "100");
    EXPECT_EQ(h.trainer->plan().startPercent, 80);
    EXPECT_EQ(h.trainer->plan().stepPercent, 10);
    EXPECT_EQ(h.trainer->plan().targetPercent, 100);
    EXPECT_EQ(QVRoutineSettings::readTrainerPlan().startPercent, 80) << "the plan is kept";

    h.press(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Running);
    EXPECT_TRUE(h.routines->action(QVRoutineAction::toggleTrainer)->isChecked());
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 80);
    EXPECT_EQ(h.status(), "80 % → 100 %, step 1 of 3");

    QTest::mouseClick(h.play, Qt::LeftButton);
    ASSERT_TRUE(h.controller->isPlaying());
    // A repeat at 80 % is 11,025 output frames: the first wrap steps to 90 %.
    h.render(12000);
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 90);
    EXPECT_TRUE(eventually([&] { return h.status() == "90 % → 100 %, step 2 of 3"; })) << h.status().toStdString();

    // Speed down by hand (Ctrl+-): paused where it stood, the user's speed kept.
    h.press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 85);
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Paused);
    EXPECT_EQ(h.status(), "Paused: 90 % → 100 %, step 2 of 3");
    EXPECT_TRUE(h.routines->resumeButton()->isVisible());
    h.render(30000);
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 85) << "no step while paused";

    // Resume: back to the step's speed, and on from there.
    QTest::mouseClick(h.routines->resumeButton(), Qt::LeftButton);
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Running);
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 90);
    EXPECT_FALSE(h.routines->resumeButton()->isVisible());

    // A stop pauses it; playing again resumes it.
    QTest::mouseClick(h.play, Qt::LeftButton);
    EXPECT_FALSE(h.controller->isPlaying());
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Paused);
    QTest::mouseClick(h.play, Qt::LeftButton);
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Running);
    h.controller->setCurrentFrame(a);
    h.render(12000); // a repeat at 90 %: 9,800 frames
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 100);
    h.render(24000);
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 100) << "held at the target";
    EXPECT_TRUE(eventually([&] { return h.status() == "100 % → 100 %, step 3 of 3"; })) << h.status().toStdString();

    // Start again at the target, chosen while it runs: the trainer starts over at 80 %.
    h.routines->atTargetBox()->setFocus();
    QTest::keyClick(h.routines->atTargetBox(), Qt::Key_Down);
    EXPECT_TRUE(h.trainer->plan().restartAtTarget);
    EXPECT_FLOAT_EQ(h.controller->playbackSpeedPct(), 80);

    // Ctrl+T turns it off and leaves the speed; clearing the loop turns a running one off.
    h.press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Off);
    EXPECT_EQ(h.status(), QString());
    h.press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Running);
    h.press(Qt::Key_Delete); // clear the loop
    EXPECT_EQ(h.trainer->state(), QV_SpeedTrainer::State::Off);
    EXPECT_FALSE(h.routines->action(QVRoutineAction::toggleTrainer)->isChecked());
}

// Where each loud sound begins: a sample above `level` after at least `quiet` frames below it.
std::vector<size_t> soundStarts(const std::vector<float>& x, float level, size_t quiet)
{
    std::vector<size_t> starts;
    size_t lastLoud = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        if (std::fabs(x[n]) < level)
            continue;
        if (starts.empty() || n - lastLoud > quiet)
            starts.push_back(n);
        lastLoud = n;
    }
    return starts;
}

// The first frame from `from` on where the quiet song is heard.
size_t songFrom(const std::vector<float>& x, size_t from)
{
    while (from < x.size() && std::fabs(x[from]) < 0.02f)
        ++from;
    return from;
}

TEST(RoutinesPanel, ACountInBeforeThePlayAndBeforeEachRepeatThenTheSongOnTheBeat)
{
    TempHome home;
    QTemporaryDir songs;
    RoutinesHarness h(home.programFolder());
    // A quiet tone (0.05), so that only the clicks pass 0.3.
    ASSERT_EQ(h.load(practiceTrack(toneSong(songs, 440, 0.05, 8))), QVStatus::noErr);

    // Count-in on (Ctrl+K), two clicks, full volume, before each repeat; a tempo tapped: 120 BPM.
    h.press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(h.countIn->isOn());
    h.typeValue(h.routines->clicksBox(), "2");
    h.routines->clickVolumeSlider()->setFocus();
    QTest::keyClick(h.routines->clickVolumeSlider(), Qt::Key_End);
    QTest::mouseClick(h.routines->eachRepeatBox(), Qt::LeftButton);
    const QV_CountInSettings chosen = h.countIn->settings();
    EXPECT_EQ(chosen.clicks, 2);
    EXPECT_EQ(chosen.volume, 1.0);
    EXPECT_TRUE(chosen.beforeEachRepeat);
    EXPECT_EQ(QVRoutineSettings::readCountIn(), chosen) << "kept in the routines' file";
    EXPECT_EQ(h.routines->countInTempo()->text(), "No tempo to count in at") << "a steady tone has no tempo";
    // Tapped with T: a tempo from the taps' spacing; Song Tempo forgets it.
    h.press(Qt::Key_T);
    QTest::qWait(400);
    h.press(Qt::Key_T);
    EXPECT_TRUE(h.routines->countInTempo()->text().endsWith("BPM (tapped)")) << h.routines->countInTempo()->text().toStdString();
    QPushButton* songTempo = nullptr;
    for (QPushButton* button : h.routines->findChildren<QPushButton*>())
        if (button->text() == "Song Tempo")
            songTempo = button;
    ASSERT_NE(songTempo, nullptr);
    QTest::mouseClick(songTempo, Qt::LeftButton);
    EXPECT_EQ(h.routines->countInTempo()->text(), "No tempo to count in at");
    // Taps at known times for the sound checks below.
    h.countIn->tap(100000);
    h.countIn->tap(100500);
    EXPECT_EQ(h.routines->countInTempo()->text(), "Count-in at 120 BPM (tapped)");

    const uint64_t a = 22050, b = 44100; // half a second
    for (const float speed : {100.0f, 80.0f}) {
        SCOPED_TRACE(testing::Message() << speed << " %");
        h.controller->setPlaybackSpeedPct(speed);
        h.controller->setLoop(a, b);
        h.controller->setCurrentFrame(a);
        const double beat = QV_PracticeStageUnit::beatFramesAt(120, speed);
        const double loop = double(b - a) * 100 / speed;
        QTest::mouseClick(h.play, Qt::LeftButton); // armed as the player starts
        const std::vector<float> left = h.render(size_t(4 * beat + 1.5 * loop));
        QTest::mouseClick(h.play, Qt::LeftButton);

        const std::vector<size_t> clicks = soundStarts(left, 0.3f, 4410);
        ASSERT_EQ(clicks.size(), 4u) << "two clicks before the play, two before the repeat";

        EXPECT_NEAR(double(clicks[1] - clicks[0]), beat, 1) << "the clicks a beat apart";
        const size_t first = songFrom(left, clicks[1] + QV_PracticeStageUnit::kClickFrames);
        EXPECT_NEAR(double(first - clicks[1]), beat, 44.1) << "the song on the beat after the last click (1 ms)";
        // The repeat plays to its end (and what the time-pitch unit held of it), then its count-in.
        EXPECT_NEAR(double(clicks[2]) - double(first), loop, 0.06 * 44100) << "the count-in after the whole repeat";
        EXPECT_NEAR(double(clicks[3] - clicks[2]), beat, 1);
        const size_t again = songFrom(left, clicks[3] + QV_PracticeStageUnit::kClickFrames);
        EXPECT_NEAR(double(again - clicks[3]), beat, 44.1) << "the repeat on the beat after the last click (1 ms)";
        // (A click's first samples lie under the level its start is found by.)
        for (size_t n = clicks[2] + QV_PracticeStageUnit::kClickFrames; n + 5 < clicks[3]; ++n)
            ASSERT_LT(std::fabs(left[n]), 0.02f) << "nothing of the song between the clicks, at " << n;
        h.controller->setCurrentFrame(a);
    }

    // Without "before each repeat" the loop wraps straight on.
    QTest::mouseClick(h.routines->eachRepeatBox(), Qt::LeftButton);
    h.controller->setPlaybackSpeedPct(100);
    h.controller->setCurrentFrame(a);
    QTest::mouseClick(h.play, Qt::LeftButton);
    const std::vector<float> left = h.render(size_t(2 * 22050 + 3 * 22050));
    QTest::mouseClick(h.play, Qt::LeftButton);
    EXPECT_EQ(soundStarts(left, 0.3f, 4410).size(), 2u) << "the count-in before the play only";
}

TEST(RoutinesPanel, TuneToA440CancelsTheSongsOffset)
{
    TempHome home;
    QTemporaryDir songs;
    RoutinesHarness h(home.programFolder());
    QAction* tune = h.routines->action(QVRoutineAction::tuneToA440);
    EXPECT_FALSE(tune->isEnabled()) << "no tuning known";
    ASSERT_EQ(h.load(practiceTrack(toneSong(songs, 440.0 * std::pow(2.0, 14.0 / 1200), 0.5, 12))), QVStatus::noErr);
    ASSERT_TRUE(eventually([&] { return h.practice->songAnalysis() != nullptr; }, 20000));
    ASSERT_TRUE(h.practice->songAnalysis()->tuningFound);
    EXPECT_TRUE(tune->isEnabled());
    const double offset = h.practice->songAnalysis()->tuningCents;
    const auto pressTune = [&] {
        auto* button = h.routines->findChild<QToolButton*>(QString(), Qt::FindChildrenRecursively);
        for (QToolButton* each : h.routines->findChildren<QToolButton*>())
            if (each->defaultAction() == tune)
                button = each;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    pressTune();
    EXPECT_NEAR(QV_AudioEngine::shared().playbackPitch(), -offset, 0.01);
    pressTune();
    EXPECT_NEAR(QV_AudioEngine::shared().playbackPitch(), -offset, 0.01) << "a second press changes nothing";
    // Two semitones up, then tuned: the semitones stay.
    h.controller->setPlaybackPitch(200);
    pressTune();
    EXPECT_NEAR(QV_AudioEngine::shared().playbackPitch(), 200 - offset, 0.01);
}

} // namespace
