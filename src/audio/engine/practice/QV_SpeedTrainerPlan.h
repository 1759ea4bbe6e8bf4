#pragma once
// The speed trainer's plan for a loop: start at one speed, play the loop a number of times at
// each step, raise the speed by the step after those repeats until the target; then hold the
// target, or start again from the start speed. A target below the start steps down instead.
//
// Everything is a function of how many times the loop has repeated since the trainer started,
// so the audio thread can work out the speed for the repeat that is beginning by itself (see
// QV_TrainerSchedule), and the transport area can show where the plan stands.
#include <cstdint>

struct QV_SpeedTrainerPlan {
    double startPercent = 70;
    double stepPercent = 5;
    int repeatsPerStep = 2;
    double targetPercent = 100;
    bool restartAtTarget = false; // false: hold the target

    // The same plan with every value in a range the player can play: speeds within
    // [minimum, maximum], a step of at least 0.5 %, at least one repeat per step.
    QV_SpeedTrainerPlan sanitised(double minimumPercent, double maximumPercent) const;

    // Steps from start to target, both counted: 78 -> 90 by 3 is 5 steps (78 81 84 87 90).
    int stepCount() const;
    // Which step (0 = the start) the loop plays at after `repeats` repeats.
    int stepAfterRepeats(uint64_t repeats) const;
    // The speed of that step; the last step is the target even when the step does not divide
    // the distance evenly.
    double percentOfStep(int step) const;
    double percentAfterRepeats(uint64_t repeats) const { return percentOfStep(stepAfterRepeats(repeats)); }
};
