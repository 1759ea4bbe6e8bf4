/*
 * Turns a number of loop repeats into a step and the step into a speed, keeping no state between
 * calls.
 */
#include "audio/engine/practice/QV_SpeedTrainerPlan.h"

#include <algorithm>
#include <cmath>

QV_SpeedTrainerPlan QV_SpeedTrainerPlan::sanitised(double minimumPercent, double maximumPercent) const
{
    QV_SpeedTrainerPlan plan = *this;
    const auto clampSpeed = [&](double v) { return std::isfinite(v) ? std::clamp(v, minimumPercent, maximumPercent) : 100.0; };
    plan.startPercent = clampSpeed(startPercent);
    plan.targetPercent = clampSpeed(targetPercent);
    // The sign is dropped because percentOfStep takes the direction from start and target.
    plan.stepPercent = std::isfinite(stepPercent) ? std::clamp(std::fabs(stepPercent), 0.5, maximumPercent - minimumPercent) : 5.0;
    plan.repeatsPerStep = std::clamp(repeatsPerStep, 1, 1000);
    return plan;
}

int QV_SpeedTrainerPlan::stepCount() const
{
    // 70 to 82 by 5 is 2.4 steps, rounded up to 3, which makes 4 speeds: 70, 75, 80, 82.
    const double distance = std::fabs(targetPercent - startPercent);
    if (stepPercent <= 0 || distance < 1e-9)
        return 1;
    // A step that leaves a remainder of a hair (from rounding) does not add a step of its own.
    return 1 + int(std::ceil(distance / stepPercent - 1e-9));
}

int QV_SpeedTrainerPlan::stepAfterRepeats(uint64_t repeats) const
{
    const uint64_t step = repeats / uint64_t(std::max(1, repeatsPerStep));
    const uint64_t steps = uint64_t(stepCount());
    // With 7 steps of 2 repeats, repeat 14 gives step 7: it wraps to 0 here, and is held at 6
    // otherwise.
    if (restartAtTarget)
        return int(step % steps);
    return int(std::min<uint64_t>(step, steps - 1));
}

double QV_SpeedTrainerPlan::percentOfStep(int step) const
{
    if (step >= stepCount() - 1)
        return targetPercent;
    const double direction = targetPercent >= startPercent ? 1 : -1;
    return startPercent + direction * stepPercent * std::max(0, step);
}
