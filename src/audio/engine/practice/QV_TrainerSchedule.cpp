/*
 * Turns the engine's wrap count into a playback rate while a training plan runs. The main thread
 * publishes the plan with a base wrap count and the repeats already played, then raises the
 * running flag; pausing and resuming publish the same plan again with a new base. loopWrapped, on
 * the audio thread, copies those values between two reads of the sequence and hands the resulting
 * rate to the setter.
 */
#include "audio/engine/practice/QV_TrainerSchedule.h"

void QV_TrainerSchedule::setRateSetter(RateSetter setter, void* context)
{
    // The context goes in first: once loopWrapped has acquired the new setter, it also sees the
    // context that belongs to it.
    _setterContext.store(context, std::memory_order_release);
    _setter.store(setter, std::memory_order_release);
}

void QV_TrainerSchedule::publish(const QV_SpeedTrainerPlan& plan, uint64_t baseWraps, uint64_t repeatsBefore)
{
    _plan = plan;
    _sequence.fetch_add(1, std::memory_order_acq_rel); // odd: being written
    _start.store(plan.startPercent, std::memory_order_relaxed);
    _step.store(plan.stepPercent, std::memory_order_relaxed);
    _target.store(plan.targetPercent, std::memory_order_relaxed);
    _repeatsPerStep.store(plan.repeatsPerStep, std::memory_order_relaxed);
    _restart.store(plan.restartAtTarget, std::memory_order_relaxed);
    _baseWraps.store(baseWraps, std::memory_order_relaxed);
    _repeatsBefore.store(repeatsBefore, std::memory_order_relaxed);
    _sequence.fetch_add(1, std::memory_order_acq_rel); // even: whole
}

void QV_TrainerSchedule::start(const QV_SpeedTrainerPlan& plan, uint64_t wrapsNow)
{
    publish(plan, wrapsNow, 0);
    // Raised last, so an audio thread that sees the flag also sees the plan and base published
    // above.
    _running.store(true, std::memory_order_release);
}

void QV_TrainerSchedule::pause(uint64_t wrapsNow)
{
    if (!isRunning())
        return;
    // Counted while the flag is still up, since repeatsPlayed adds nothing for a stopped trainer.
    const uint64_t played = repeatsPlayed(wrapsNow);
    _running.store(false, std::memory_order_release);
    publish(_plan, wrapsNow, played);
}

void QV_TrainerSchedule::resume(uint64_t wrapsNow)
{
    const uint64_t before = _repeatsBefore.load(std::memory_order_relaxed);
    publish(_plan, wrapsNow, before);
    _running.store(true, std::memory_order_release);
}

uint64_t QV_TrainerSchedule::repeatsPlayed(uint64_t wrapsNow) const
{
    const uint64_t base = _baseWraps.load(std::memory_order_relaxed);
    const uint64_t before = _repeatsBefore.load(std::memory_order_relaxed);
    // With base 10, before 3 and wrapsNow 12 this gives 5 while running and 3 while paused.
    return before + (isRunning() && wrapsNow > base ? wrapsNow - base : 0);
}

void QV_TrainerSchedule::loopWrapped(void* context, uint64_t wraps)
{
    auto* self = static_cast<QV_TrainerSchedule*>(context);
    if (!self->_running.load(std::memory_order_acquire))
        return;
    const uint32_t before = self->_sequence.load(std::memory_order_acquire);
    if (before & 1)
        return; // the plan is being replaced: this repeat keeps its rate
    QV_SpeedTrainerPlan plan;
    plan.startPercent = self->_start.load(std::memory_order_relaxed);
    plan.stepPercent = self->_step.load(std::memory_order_relaxed);
    plan.targetPercent = self->_target.load(std::memory_order_relaxed);
    plan.repeatsPerStep = self->_repeatsPerStep.load(std::memory_order_relaxed);
    plan.restartAtTarget = self->_restart.load(std::memory_order_relaxed);
    const uint64_t base = self->_baseWraps.load(std::memory_order_relaxed);
    const uint64_t earlier = self->_repeatsBefore.load(std::memory_order_relaxed);
    // A wrap count below the base would turn into a huge repeat count in the unsigned subtraction
    // below.
    if (self->_sequence.load(std::memory_order_acquire) != before || wraps < base)
        return;
    const float rate = float(plan.percentAfterRepeats(earlier + (wraps - base)) / 100.0);
    if (RateSetter setter = self->_setter.load(std::memory_order_acquire))
        setter(self->_setterContext.load(std::memory_order_relaxed), rate);
}
