// The engine's side of a count-in before each repeat of the loop (audio thread): at the wrap the
// song waits in silence at its new place, as in a gap without end, while the practice stage
// plays out the repeat that ended and its clicks; the stage then ends the wait, and the units
// before it start afresh there, as after a seek, so the stage finds the song's first sound at
// once and puts it on the beat.
#include "audio/engine/QV_AudioEngine.h"

#include <algorithm>

namespace {
// Longer than any count-in: the stage always ends the wait before it runs out.
constexpr uint64_t kCountInHoldFrames = UINT64_MAX / 4;
} // namespace

void QV_AudioEngine::holdForCountIn()
{
    _gapLeft = kCountInHoldFrames;
    _practiceStage->loopWrappedIntoCountIn();
}

void QV_AudioEngine::songHeldBeforeCountIn(void* context, double* outputFrames, double* rate)
{
    auto* engine = static_cast<QV_AudioEngine*>(context);
    float r = 1.0f;
    const double held = engine->framesHeldInUnits(&r);
    // What the units hold past the wrap is the hold's silence, but for its first frames, where
    // the audio after the loop's end fades out: those end the repeat.
    const uint64_t sinceWrap = engine->_framesSinceWrap;
    const double silence = sinceWrap > kLoopCrossfadeFrames ? double(sinceWrap - kLoopCrossfadeFrames) : 0.0;
    const double song = std::max(0.0, held - silence);
    *outputFrames = song / double(r);
    *rate = double(r);
}

void QV_AudioEngine::endCountInHold(void* context)
{
    auto* engine = static_cast<QV_AudioEngine*>(context);
    const uint64_t frame = engine->_currentFrame.load(std::memory_order_relaxed);
    uint64_t preroll = 0;
    if (QV_AudioUnit* timePitch = engine->_timePitchUnit.get()) {
        preroll = std::min<uint64_t>(timePitch->wantedPrerollFrames(), frame);
        timePitch->setPrerollFrames(uint32_t(preroll));
        timePitch->reset();
    }
    if (QV_AudioUnit* eq = engine->_eqUnit.get())
        eq->reset();
    // Taken by the next render call as a seek of this cycle: the gap ends, nothing is blended.
    engine->_cycleSeek = frame - preroll;
}
