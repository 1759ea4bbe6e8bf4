// The audio thread allocates nothing: every allocation of this program is counted while a render
// call runs, and playback goes on through speed, pitch, band, volume, loop and position changes,
// in and out of the stretcher's bypass.
#include "offline_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <random>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

// The sanitizers replace the allocator themselves; under them this test has nothing to count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_ALLOCATOR_REPLACED_BY_SANITIZER 1
#endif

#ifndef QV_ALLOCATOR_REPLACED_BY_SANITIZER
namespace {
thread_local bool counting = false;
size_t allocations = 0; // only ever touched by the thread that counts

void note()
{
    if (counting)
        ++allocations;
}
} // namespace

// Every way into the C allocator; operator new ends up here too.
extern "C" void* malloc(size_t size)
{
    note();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    note();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    note();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p)
{
    __libc_free(p);
}
extern "C" void* memalign(size_t alignment, size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    note();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
#endif

TEST(RenderAllocation, NoAllocationInAnyRenderCallWhileEverythingChanges)
{
#ifdef QV_ALLOCATOR_REPLACED_BY_SANITIZER
    GTEST_SKIP() << "the sanitizer owns the allocator";
#else
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
    ASSERT_NE(output, nullptr);
    qvtest::fillStore(10 * 44100, [](uint64_t n) { return 0.3f * float(std::sin(double(n) * 0.05)); },
                      [](uint64_t n) { return 0.3f * float(std::sin(double(n) * 0.031)); });
    engine.setIsRunning(true);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> left(512), right(512);
    size_t callsMade = 0;
    // Counting itself is checked first: an allocation inside the window is seen.
    counting = true;
    void* probe = std::malloc(16);
    counting = false;
    std::free(probe);
    ASSERT_EQ(allocations, 1u);
    allocations = 0;

    for (int call = 0; call < 2000; ++call) {
        switch (call % 50) {
        case 0: engine.setPlaybackRate(0.5f + 1.5f * unit(rng)); break;
        case 5: engine.setPlaybackPitch(-1200.0f + 2400.0f * unit(rng)); break;
        case 10: engine.setEqBandLevel(2 + 3 * (call % 10), -12.0f + 24.0f * unit(rng)); break;
        case 15: engine.setOutputVolume(unit(rng)); break;
        case 20:
            engine.setLoopStartFrame(uint64_t(unit(rng) * 100000));
            engine.setLoopEndFrame(engine.loopStartFrame() + 20000);
            engine.setIsLooping(!engine.isLooping());
            break;
        case 25: engine.setCurrentFrame(uint64_t(unit(rng) * 300000)); break;
        case 30: // back to the bypass, and out of it again below
            engine.setPlaybackRate(1.0f);
            engine.setPlaybackPitch(0.0f);
            break;
        default: break;
        }
        counting = true;
        output->pull(512, left.data(), right.data());
        counting = false;
        ++callsMade;
    }
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(callsMade, 2000u);
    EXPECT_EQ(allocations, 0u);
    engine.setIsRunning(false);
#endif
}
