// A loop over a steady 440 Hz tone played through the sound server and recorded from the sink, at
// 100 % and at 60 % (through the stretcher): the largest step the waveform makes at a wrap against
// the largest step the clean tone makes. The loop points lie away from the tone's zero crossings,
// so a plain cut would step by about 1.7 times the amplitude (some 27 times the tone's step).
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "support/sink_recorder.h"
#include "support/wave_steps.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr double kRate = 44100.0;
constexpr double kTone = 440.0;
// 0.3 of a cycle into one zero crossing and 0.64 into another: a cut would jump from +0.95 to
// -0.77 of the amplitude.
constexpr uint64_t kLoopStart = 44130, kLoopEnd = 60000;

QV_AudioEngine& engine() { return QV_AudioEngine::shared(); }

void fillStoreWithTone(double seconds)
{
    const uint64_t frames = uint64_t(seconds * kRate);
    QV_SampleStore& store = engine().store();
    for (int ch = 0; ch < 2; ++ch) {
        store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
        for (uint64_t n = 0; n < frames; ++n)
            store.channelBuffers[ch][n] = 0.5f * float(std::sin(2 * M_PI * kTone * double(n) / kRate));
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
}

qvtest::LoopWrapSteps wrapStepsAt(float rate)
{
    engine().setPlaybackRate(rate);
    engine().setLoopStartFrame(kLoopStart);
    engine().setLoopEndFrame(kLoopEnd);
    engine().setIsLooping(true);
    engine().setCurrentFrame(kLoopStart);
    qvtest::SinkRecorder recorder("a");
    recorder.start();
    qvtest::waitFor([] { return false; }, 2000); // the idle null sink wakes up
    engine().setIsRunning(true);
    qvtest::waitFor([] { return false; }, 6000);
    engine().setIsRunning(false);
    qvtest::waitFor([] { return false; }, 300);
    const size_t pass = size_t(double(kLoopEnd - kLoopStart) / double(rate));
    return qvtest::loopWrapSteps(recorder.stop(), pass, kTone, kRate);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QV_ComponentRegistry::shared().registerDefaultComponents();
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    engine().setFollowsDefaultDevice(false);
    if (engine().buildAudioChain() != QVStatus::noErr) {
        std::printf("loop_wrap_step_vs_tone_step: n/a (no sound server)\n");
        return 0;
    }
    fillStoreWithTone(8);
    const qvtest::LoopWrapSteps at100 = wrapStepsAt(1.0f), at60 = wrapStepsAt(0.6f);
    std::printf("loop_wrap_step_vs_tone_step: %.2f (the larger of 100 %% and 60 %%, median pass: %.2f and %.2f; "
                "worst pass: %.2f and %.2f; %zu and %zu passes; goal <= 2)\n",
                std::max(at100.typical, at60.typical), at100.typical, at60.typical, at100.worst, at60.worst,
                at100.passes, at60.passes);
    return 0;
}
