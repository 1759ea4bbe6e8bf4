#pragma once
// Renders part of a decoded song the way the player sounds, but offline and at the stretcher's
// best: through the graphic equalizer at the user's band gains, then through Rubber Band in its
// offline mode (which studies the whole passage before it stretches it) with the finer engine,
// at the user's speed and pitch. At 100 % and 0 cents the stretcher is left out, so the output
// is the equalized input sample for sample.
//
// The equalizer works in place on the store's frames; the output goes to a sink block by block.
#include "audio/engine/QV_SampleStore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

struct QV_RenderSettings {
    double rate = 1.0;   // playback speed: 0.75 plays at three quarters, the output is 4/3 long
    double cents = 0.0;  // pitch shift
    std::array<float, 31> eqGains{}; // the equalizer unit's 31 band gains in dB
    bool stretches() const { return rate != 1.0 || cents != 0.0; }
};

class QV_OfflineRender {
public:
    // Receives `frames` frames of output, channels[c] for channel c; false stops the render.
    using Sink = std::function<bool(const float* const* channels, uint32_t frames)>;
    // How far the render is, 0 to 1.
    using Progress = std::function<void(double fraction)>;

    enum class Result { Done, Cancelled, SinkFailed };

    // Renders frames [startFrame, endFrame) of the store (clipped to its length).
    static Result render(QV_SampleStore& store, uint64_t startFrame, uint64_t endFrame, const QV_RenderSettings& settings,
                         const Sink& sink, const Progress& progress, const std::atomic<bool>& cancelled);

    // How many frames the output of `inputFrames` at `rate` holds.
    static uint64_t outputFrames(uint64_t inputFrames, double rate);
};
