#pragma once
// For the engine's tests: the engine's usual chain built around an output unit that the test
// pulls itself, and a song made of generated samples put straight into the sample store.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "support/offline_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace qvtest {

// Builds the chain with the offline output in place of the sound server's. Every parameter is
// back at its neutral value and the output is stopped.
inline QV_OfflineOutputUnit* buildOfflineChain()
{
    QV_ComponentRegistry& registry = QV_ComponentRegistry::shared();
    registry.registerDefaultComponents();
    useOfflineOutput();
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    EXPECT_EQ(engine.buildAudioChain(), QVStatus::noErr);
    engine.setIsLooping(false);
    engine.setLoopStartFrame(0);
    engine.setLoopEndFrame(0);
    engine.setTrackHasEnded(false);
    return dynamic_cast<QV_OfflineOutputUnit*>(engine.outputUnit());
}

// Replaces the store's song by `frames` stereo frames: left = left(n), right = right(n).
inline void fillStore(uint64_t frames, const std::function<float(uint64_t)>& left,
                      const std::function<float(uint64_t)>& right)
{
    QV_SampleStore& store = QV_AudioEngine::shared().store();
    for (auto& buffer : store.channelBuffers)
        buffer.reset();
    const size_t bytes = size_t(std::max<uint64_t>(frames, 1)) * sizeof(float);
    store.channelBuffers[0].reset(static_cast<float*>(std::malloc(bytes)));
    store.channelBuffers[1].reset(static_cast<float*>(std::malloc(bytes)));
    for (uint64_t n = 0; n < frames; ++n) {
        store.channelBuffers[0][n] = left(n);
        store.channelBuffers[1][n] = right(n);
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
    QV_AudioEngine::shared().setCurrentFrame(0);
}

// A song whose every sample is its own frame number (exact in float up to 2^24 frames).
inline void fillStoreWithFrameNumbers(uint64_t frames)
{
    fillStore(frames, [](uint64_t n) { return float(n); }, [](uint64_t n) { return -float(n); });
}

// Pulls `frames` frames through the chain in calls of `block`, returning the left channel.
inline std::vector<float> pullLeft(QV_OfflineOutputUnit* output, size_t frames, uint32_t block = 512,
                                   const std::function<void(size_t)>& beforeEachCall = {})
{
    std::vector<float> left(frames), right(block);
    for (size_t done = 0; done < frames; done += block) {
        if (beforeEachCall)
            beforeEachCall(done);
        const uint32_t n = uint32_t(std::min<size_t>(block, frames - done));
        output->pull(n, left.data() + done, right.data());
    }
    return left;
}

} // namespace qvtest
