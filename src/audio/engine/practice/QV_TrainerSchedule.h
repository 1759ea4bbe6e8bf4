#pragma once
// The speed trainer's audio-thread half: at each wrap of the loop it sets the rate of the repeat
// that begins, worked out from the plan and the repeats since the trainer started, so a step
// lands on the wrap itself and not whenever the main thread next looks.
//
// The main thread publishes the plan under a sequence lock (writer: odd while it writes; reader:
// keeps the last rate if the sequence moved meanwhile); the audio thread neither locks nor
// allocates. The rate is written through a setter given by the engine (an atomic store).
#include "audio/engine/practice/QV_SpeedTrainerPlan.h"

#include <atomic>
#include <cstdint>

class QV_TrainerSchedule {
public:
    using RateSetter = void (*)(void* context, float rate);
    // Main thread, output stopped or not yet playing: where rates go.
    void setRateSetter(RateSetter setter, void* context);

    // Main thread: runs the plan from the repeat after `wrapsNow` wraps (the loop plays its
    // first repeat at the start speed, which the caller sets at once).
    void start(const QV_SpeedTrainerPlan& plan, uint64_t wrapsNow);
    // Main thread: the rate is left where it is; wraps no longer change it.
    void pause(uint64_t wrapsNow);
    // Main thread: goes on from the step it had reached, counting from `wrapsNow`.
    void resume(uint64_t wrapsNow);
    bool isRunning() const { return _running.load(std::memory_order_relaxed); }
    // Repeats played since the start, across pauses.
    uint64_t repeatsPlayed(uint64_t wrapsNow) const;

    // Audio thread: the engine's wrap hook (context: this schedule).
    static void loopWrapped(void* context, uint64_t wraps);

private:
    void publish(const QV_SpeedTrainerPlan& plan, uint64_t baseWraps, uint64_t repeatsBefore);

    std::atomic<uint32_t> _sequence{0};
    std::atomic<double> _start{100}, _step{5}, _target{100};
    std::atomic<int> _repeatsPerStep{1};
    std::atomic<bool> _restart{false};
    std::atomic<uint64_t> _baseWraps{0};     // the wrap count when the plan (re)started
    std::atomic<uint64_t> _repeatsBefore{0}; // repeats played before the last pause
    std::atomic<bool> _running{false};
    std::atomic<RateSetter> _setter{nullptr};
    std::atomic<void*> _setterContext{nullptr};
    QV_SpeedTrainerPlan _plan; // main thread's copy
};
