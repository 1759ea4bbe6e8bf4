// Playing while the main thread seeks, loops, changes every parameter, stops and starts. Meant
// to be run under ThreadSanitizer (-DQV_SANITIZE=thread): any race on the engine's shared state
// fails the run. Without the sanitizer it still checks that the state stays coherent.
#include "offline_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

TEST(EngineStress, PlayingWhileTheMainThreadChangesEverything)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
    ASSERT_NE(output, nullptr);
    constexpr uint64_t kFrames = 30 * 44100;
    qvtest::fillStore(kFrames, [](uint64_t n) { return 0.3f * float(std::sin(double(n) * 0.05)); },
                      [](uint64_t n) { return 0.3f * float(std::sin(double(n) * 0.07)); });
    engine.setIsRunning(true);

    // The audio thread: pulls as a sound server would, whether or not the output runs.
    std::atomic<bool> done{false};
    std::atomic<uint64_t> callsRendered{0};
    std::thread audio([&] {
        std::vector<float> left(512), right(512);
        while (!done.load()) {
            if (output->pull(512, left.data(), right.data()))
                callsRendered.fetch_add(1);
            else
                std::this_thread::yield();
        }
    });

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int step = 0;
    uint64_t stoppedAt = 0;
    while (std::chrono::steady_clock::now() < until) {
        switch (step++ % 12) {
        case 0: engine.setCurrentFrame(uint64_t(u(rng) * kFrames)); break;
        case 1: engine.setLoopStartFrame(uint64_t(u(rng) * kFrames / 2)); break;
        case 2: engine.setLoopEndFrame(engine.loopStartFrame() + uint64_t(u(rng) * 50000)); break;
        case 3: engine.setIsLooping(!engine.isLooping()); break;
        case 4: engine.setPlaybackRate(step % 5 ? 0.5f + u(rng) : 1.0f); break;
        case 5: engine.setPlaybackPitch(step % 7 ? -1200.0f + 2400.0f * u(rng) : 0.0f); break;
        case 6: engine.setEqBandLevel(2 + 3 * (step % 10), -12.0f + 24.0f * u(rng)); break;
        case 7: engine.setOutputVolume(u(rng)); break;
        case 8:
            engine.setIsRunning(false);
            // Stopped: no render call runs any more, so the position stands still.
            EXPECT_FALSE(engine.isRunning());
            stoppedAt = engine.currentFrame();
            break;
        case 9:
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            EXPECT_EQ(engine.currentFrame(), stoppedAt);
            engine.setTrackHasEnded(false);
            engine.setIsRunning(true);
            break;
        case 10: (void)engine.currentSeconds(); (void)engine.trackHasEnded(); break;
        case 11: std::this_thread::sleep_for(std::chrono::microseconds(200)); break;
        }
    }
    done.store(true);
    audio.join();
    engine.setIsRunning(false);
    EXPECT_GT(callsRendered.load(), 10u);
    EXPECT_GT(step, 100);
}
