// The speed trainer: its plan (which speed after how many repeats), and over a short loop
// rendered offline through the engine's chain, the rate parameter stepping at the very wraps the
// plan names, holding or starting again at the target, and standing still while paused.
#include "audio/engine/practice/QV_SpeedTrainerPlan.h"
#include "audio/engine/practice/QV_TrainerSchedule.h"
#include "offline_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

QV_SpeedTrainerPlan plan(double start, double step, int repeats, double target, bool restart = false)
{
    QV_SpeedTrainerPlan p;
    p.startPercent = start;
    p.stepPercent = step;
    p.repeatsPerStep = repeats;
    p.targetPercent = target;
    p.restartAtTarget = restart;
    return p;
}

// The step count is the number of distinct speeds, the start included: 78 to 90 by 3 gives 78, 81,
// 84, 87 and 90, so five. Each speed lasts its two repeats, so repeat 9 still gives 90; repeat 10
// either stays there or begins the round again at 78. A last step that would pass the target is
// cut to it: 70, 78, 86, then 90 and not 94.
TEST(SpeedTrainerPlan, SpeedAfterEachRepeat)
{
    const struct {
        const char* name;
        QV_SpeedTrainerPlan plan;
        int steps;
        std::vector<double> percents; // after 0, 1, 2, ... repeats
    } cases[] = {
        {"78 to 90 by 3, two repeats each, hold", plan(78, 3, 2, 90), 5, {78, 78, 81, 81, 84, 84, 87, 87, 90, 90, 90, 90}},
        {"the same, starting again", plan(78, 3, 2, 90, true), 5, {78, 78, 81, 81, 84, 84, 87, 87, 90, 90, 78, 78, 81}},
        {"a step that does not divide the way", plan(70, 8, 1, 90), 4, {70, 78, 86, 90, 90}},
        {"a target below the start steps down", plan(100, 10, 1, 80), 3, {100, 90, 80, 80}},
        {"start at the target", plan(90, 5, 3, 90), 1, {90, 90, 90, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan.stepCount(), c.steps);
        // The index is the number of repeats completed, so entry 0 is the speed before the first
        // wrap.
        for (size_t r = 0; r < c.percents.size(); ++r)
            EXPECT_DOUBLE_EQ(c.plan.percentAfterRepeats(r), c.percents[r]) << "after " << r << " repeats";
    }
}

TEST(SpeedTrainerPlan, SanitisedKeepsEveryValuePlayable)
{
    // The sign of the step is dropped, since the direction follows from start and target; zero
    // repeats become one, and both ends are clamped to the given 25 to 200.
    const QV_SpeedTrainerPlan p = plan(10, -4, 0, 900).sanitised(25, 200);
    EXPECT_EQ(p.startPercent, 25);
    EXPECT_EQ(p.targetPercent, 200);
    EXPECT_EQ(p.stepPercent, 4);
    EXPECT_EQ(p.repeatsPerStep, 1);
    // A start that is not a number must come out as a usable speed, as no comparison with NaN
    // would clamp it.
    EXPECT_EQ(plan(NAN, 0, 2, 100).sanitised(25, 200).startPercent, 100);
    EXPECT_EQ(plan(80, 0, 2, 100).sanitised(25, 200).stepPercent, 0.5);
}

// A 0.2-second loop over a tone, played through the chain with the trainer on the wrap hook.
class SpeedTrainerOffline : public ::testing::Test {
protected:
    static constexpr uint64_t kA = 4410, kB = 4410 + 8820;
    // At normal speed the loop lasts about 17 of these blocks (8820 / 512), so successive wraps
    // fall in different pulls.
    static constexpr uint32_t kBlock = 512;

    void SetUp() override
    {
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        output = qvtest::buildOfflineChain();
        qvtest::fillStore(
            44100 * 4, [](uint64_t n) { return float(0.3 * std::sin(n * 0.0627)); },
            [](uint64_t n) { return float(0.3 * std::sin(n * 0.0627)); });
        engine.setLoopStartFrame(kA);
        engine.setLoopEndFrame(kB);
        engine.setIsLooping(true);
        engine.setCurrentFrame(kA);
        schedule.setRateSetter([](void* e, float rate) { static_cast<QV_AudioEngine*>(e)->setPlaybackRate(rate); }, &engine);
        // The shared engine now holds a raw pointer to this fixture's schedule, so TearDown has to
        // take the hook off before the fixture is destroyed.
        engine.setLoopWrapHook(&QV_TrainerSchedule::loopWrapped, &schedule);
    }
    void TearDown() override
    {
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        engine.setIsRunning(false);
        engine.setLoopWrapHook(nullptr, nullptr);
        engine.setIsLooping(false);
        engine.setPlaybackRate(1.0f);
    }
    void startTrainer(const QV_SpeedTrainerPlan& p)
    {
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        engine.setPlaybackRate(float(p.startPercent / 100));
        // Nothing is pulled between the two reads of the wrap count, so the schedule and the test
        // count repeats from the same point.
        schedule.start(p, engine.loopWraps());
        base = engine.loopWraps();
        engine.setIsRunning(true);
    }
    // Pulls until `wraps` more wraps have happened, recording after each call the wraps since
    // the trainer started and the rate parameter.
    struct Call {
        // Counted from the start of the trainer; wraps during a pause are included, unlike in the
        // schedule's own count.
        uint64_t repeats;
        float rate;
    };
    std::vector<Call> playRepeats(uint64_t wraps)
    {
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        std::vector<Call> calls;
        std::vector<float> left(kBlock), right(kBlock);
        const uint64_t until = engine.loopWraps() + wraps;
        // The guard ends the loop if the wraps never come, so a stuck transport fails the test
        // instead of hanging it.
        for (int guard = 0; engine.loopWraps() < until && guard < 100000; ++guard) {
            output->pull(kBlock, left.data(), right.data());
            calls.push_back({engine.loopWraps() - base, engine.playbackRate()});
        }
        return calls;
    }

    QV_OfflineOutputUnit* output = nullptr;
    QV_TrainerSchedule schedule;
    uint64_t base = 0;
};

TEST_F(SpeedTrainerOffline, TheRateStepsAtTheWrapsThePlanNames)
{
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "start again at the target" : "hold the target");
        const QV_SpeedTrainerPlan p = plan(80, 5, 2, 90, restart);
        startTrainer(p);
        // Begins at the start speed, so the first call does not count as a change.
        float previous = 0.80f;
        int changes = 0;
        for (const Call& call : playRepeats(9)) {
            // The wrap count runs on across both passes, but the repeats start from 0 in each
            // because startTrainer takes a new base.
            const float expected = float(p.percentAfterRepeats(call.repeats) / 100);
            EXPECT_EQ(call.rate, expected) << "after " << call.repeats << " repeats";
            if (call.rate != previous) {
                ++changes;
                EXPECT_TRUE(call.repeats % 2 == 0) << "a step lands only on a wrap that ends a step";
            }
            previous = call.rate;
        }
        // Hold: 80 -> 85 at repeat 2, -> 90 at 4, then it stays. Again: also back to 80 at 6, 85 at 8.
        EXPECT_EQ(changes, restart ? 4 : 2);
        QV_AudioEngine::shared().setIsRunning(false);
    }
}

TEST_F(SpeedTrainerOffline, APauseHoldsTheRateAndAResumeGoesOnFromTheStepReached)
{
    const QV_SpeedTrainerPlan p = plan(70, 10, 1, 100);
    startTrainer(p);
    playRepeats(1);
    EXPECT_FLOAT_EQ(QV_AudioEngine::shared().playbackRate(), 0.80f);
    schedule.pause(QV_AudioEngine::shared().loopWraps()); // the user stopped or set a speed by hand
    QV_AudioEngine::shared().setPlaybackRate(0.75f);
    for (const Call& call : playRepeats(3))
        EXPECT_FLOAT_EQ(call.rate, 0.75f) << "a paused trainer leaves the user's speed alone";
    EXPECT_EQ(schedule.repeatsPlayed(QV_AudioEngine::shared().loopWraps()), 1u);
    // Resuming with the current count leaves out the three wraps played while paused. The next
    // wrap is therefore repeat 2, giving 90; had they counted it would be repeat 5, already at the
    // target of 100.
    schedule.resume(QV_AudioEngine::shared().loopWraps());
    playRepeats(1);
    EXPECT_FLOAT_EQ(QV_AudioEngine::shared().playbackRate(), 0.90f) << "the second repeat's step follows the first";
    EXPECT_EQ(schedule.repeatsPlayed(QV_AudioEngine::shared().loopWraps()), 2u);
}

} // namespace
