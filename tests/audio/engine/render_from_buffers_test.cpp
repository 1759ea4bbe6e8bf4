// The render callback at the head of the chain: the end test, the copy of N frames with the loop
// wrapping at its end frame inside the call, and seeks that win over the render thread's own
// advance.
#include "offline_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr uint32_t kN = 512;

struct RenderCase {
    const char* name;
    uint64_t totalFrames;
    uint64_t startFrame;        // a seek made before the call
    bool looping;
    uint64_t loopStart, loopEnd;
    // What the call must do:
    bool copies;                // false: the call ends the song
    uint64_t firstFrameCopied;  // when it copies
    uint64_t frameAfter;        // currentFrame after the call
};

const RenderCase kCases[] = {
    {"last call that still copies", 1000000, 998912, false, 0, 0, true, 998912, 999424},
    {"576 left is not more than 2N: the song ends", 1000000, 999424, false, 0, 0, false, 0, 998976},
    {"seek past the loop end: jumps to the loop start", 1000000, 20480, true, 10000, 20000, true, 10000, 10512},
    {"a call ending exactly at the loop end: no jump yet", 1000000, 19488, true, 10000, 20000, true, 19488, 20000},
    {"looping off: loop fields are ignored", 1000000, 20480, false, 10000, 20000, true, 20480, 20992},
    {"loop end before its start: not started", 1000000, 20480, true, 30000, 20000, true, 20480, 20992},
    {"loop shorter than two crossfades: not started", 1000000, 20480, true, 20000, 20000 + 2 * QV_AudioEngine::kLoopCrossfadeFrames - 1, true, 20480, 20992},
    {"seek beyond the end", 1000000, 2000000, false, 0, 0, false, 0, 998976},
    {"song shorter than 2N", 1000, 0, false, 0, 0, false, 0, 0},
    {"exactly 2N + 1 frames: copies", 2 * kN + 1, 0, false, 0, 0, true, 0, kN},
    {"exactly 2N frames: ends", 2 * kN, 0, false, 0, 0, false, 0, 0},
};

class RenderFromBuffersTest : public ::testing::TestWithParam<RenderCase> {};
} // namespace

TEST_P(RenderFromBuffersTest, OneCall)
{
    const RenderCase& c = GetParam();
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    qvtest::buildOfflineChain();
    qvtest::fillStoreWithFrameNumbers(c.totalFrames);
    engine.setIsLooping(c.looping);
    engine.setLoopStartFrame(c.loopStart);
    engine.setLoopEndFrame(c.loopEnd);
    engine.setCurrentFrame(c.startFrame);
    engine.setIsRunning(true);

    std::vector<float> left(kN, -7.0f), right(kN, -7.0f);
    QV_AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, kN * 4, left.data()};
    list.mBuffers[1] = {1, kN * 4, right.data()};
    QV_AudioEngine::beginRenderCycle(&engine);
    ASSERT_EQ(QV_AudioEngine::renderFromBuffers(&QV_AudioEngine::shared(), nullptr, nullptr, 0, kN, &list), QVStatus::noErr);

    EXPECT_EQ(engine.currentFrame(), c.frameAfter);
    EXPECT_EQ(engine.trackHasEnded(), !c.copies);
    EXPECT_EQ(engine.isRunning(), c.copies);
    for (uint32_t i = 0; i < kN; ++i) {
        const uint64_t frame = c.firstFrameCopied + i;
        const float expected = !c.copies || frame >= c.totalFrames ? 0.0f : float(frame);
        ASSERT_EQ(left[i], expected) << "sample " << i;
        ASSERT_EQ(right[i], -expected) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderFromBuffersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) { return "case" + std::to_string(info.index); });

TEST(RenderFromBuffers, AWholeSongInCallsOf512EndsAt998976)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
    qvtest::fillStoreWithFrameNumbers(1000000);
    engine.setIsRunning(true);
    uint64_t calls = 0;
    while (engine.isRunning() && calls < 3000) {
        std::vector<float> left(kN), right(kN);
        output->pull(kN, left.data(), right.data());
        ++calls;
    }
    EXPECT_EQ(calls, 999424 / kN + 1); // 1952 calls copy, the next one ends the song
    EXPECT_TRUE(engine.trackHasEnded());
    EXPECT_EQ(engine.currentFrame(), 998976u);
    // Starting again in the ended state ends it again at once.
    engine.setIsRunning(true);
    std::vector<float> left(kN), right(kN);
    output->pull(kN, left.data(), right.data());
    EXPECT_FALSE(engine.isRunning());
}

TEST(RenderFromBuffers, SecondsAreTruncated)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    qvtest::buildOfflineChain();
    qvtest::fillStoreWithFrameNumbers(200000);
    const struct {
        uint64_t frame;
        int64_t seconds;
    } cases[] = {{0, 0}, {44099, 0}, {44100, 1}, {88199, 1}, {88200, 2}};
    for (const auto& c : cases) {
        engine.setCurrentFrame(c.frame);
        EXPECT_EQ(engine.currentSeconds(), c.seconds) << c.frame;
    }
    EXPECT_EQ(engine.totalSeconds(), 4); // 200,000 / 44,100 = 4.53
}

TEST(RenderFromBuffers, ASeekWinsOverTheRenderThreadsAdvance)
{
    // The seek is made while a render call is between reading and storing the position: the
    // next call still plays from the seek.
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    qvtest::buildOfflineChain();
    qvtest::fillStoreWithFrameNumbers(1000000);
    engine.setIsRunning(true);
    std::vector<float> left(kN), right(kN);
    QV_AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, kN * 4, left.data()};
    list.mBuffers[1] = {1, kN * 4, right.data()};
    QV_AudioEngine::beginRenderCycle(&engine);
    engine.setCurrentFrame(300000); // lands after this cycle took its seek
    QV_AudioEngine::renderFromBuffers(&QV_AudioEngine::shared(), nullptr, nullptr, 0, kN, &list);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(engine.currentFrame(), 300000u); // what the user asked for, not 512
    QV_AudioEngine::beginRenderCycle(&engine);
    QV_AudioEngine::renderFromBuffers(&QV_AudioEngine::shared(), nullptr, nullptr, 0, kN, &list);
    EXPECT_EQ(left[0], 300000.0f);
    EXPECT_EQ(engine.currentFrame(), 300512u);
}

TEST(RenderFromBuffers, ASongStillDecodingIsNeverReadPastItsDecodedPartAndHoldsThere)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
    qvtest::fillStoreWithFrameNumbers(1000000);
    QV_SampleStore& store = engine.store();
    store.decodedUpTo.store(100000); // the rest of the buffers holds what is not decoded yet
    engine.setIsRunning(true);
    std::vector<float> left(kN), right(kN);

    engine.setCurrentFrame(99000); // a call that would run past the decoded part holds in silence
    output->pull(kN, left.data(), right.data());
    EXPECT_EQ(left[0], 99000.0f);
    output->pull(kN, left.data(), right.data());
    EXPECT_EQ(left, std::vector<float>(kN, 0.0f));
    EXPECT_EQ(engine.currentFrame(), 99512u);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_FALSE(engine.trackHasEnded());

    engine.setCurrentFrame(500000); // a seek ahead of the decode waits there
    output->pull(kN, left.data(), right.data());
    EXPECT_EQ(left, std::vector<float>(kN, 0.0f));
    EXPECT_EQ(engine.currentFrame(), 500000u);

    store.decodedUpTo.store(QV_SampleStore::kWhole); // the decode has arrived: playback goes on
    output->pull(kN, left.data(), right.data());
    EXPECT_EQ(left[0], 500000.0f);
    EXPECT_EQ(engine.currentFrame(), 500512u);
    engine.setIsRunning(false);
}

TEST(RenderFromBuffers, TheLoopWrapsAtItsEndFrameWithAnEqualPowerCrossfade)
{
    // Left: the frame number, so every pure sample says which frame it is. Right: 1 from the loop
    // end on and 0 before it, so during a crossfade it is the gain of the outgoing side alone.
    constexpr uint64_t kA = 10007, kB = 23011, kL = kB - kA;
    constexpr uint32_t kF = QV_AudioEngine::kLoopCrossfadeFrames;
    const struct {
        uint32_t block;
        uint64_t loopEnd;      // also tried: an end in the song's last 2N frames
        uint64_t totalFrames;
    } cases[] = {{512, kB, 1000000}, {300, kB, 1000000}, {4096, kB, 1000000}, {512, kB, kB + 2 * 512 + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
        qvtest::fillStore(c.totalFrames, [](uint64_t n) { return float(n); },
                          [](uint64_t n) { return n >= kB ? 1.0f : 0.0f; });
        engine.setLoopStartFrame(kA);
        engine.setLoopEndFrame(c.loopEnd);
        engine.setIsLooping(true);
        engine.setCurrentFrame(kA);
        engine.setIsRunning(true);
        const size_t frames = size_t(kL) * 4;
        std::vector<float> left(frames), right(frames);
        for (size_t done = 0; done < frames; done += c.block) {
            const uint32_t n = uint32_t(std::min<size_t>(c.block, frames - done));
            output->pull(n, left.data() + done, right.data() + done);
        }
        ASSERT_TRUE(engine.isRunning());
        for (uint64_t pass = 1; pass < 4; ++pass) {
            const size_t wrap = size_t(pass * kL); // the loop is exactly B - A frames long
            EXPECT_EQ(left[wrap - 1], float(kB - 1)) << pass;
            EXPECT_EQ(right[wrap - 1], 0.0f) << pass;
            EXPECT_EQ(left[wrap + kF], float(kA + kF)) << pass;
            EXPECT_EQ(right[wrap + kF], 0.0f) << pass;
            // The outgoing gain falls smoothly from 1 to 0, through -3 dB half way.
            EXPECT_GT(right[wrap], 0.99f);
            EXPECT_NEAR(right[wrap + kF / 2], std::sqrt(0.5f), 0.01f);
            EXPECT_LT(right[wrap + kF - 1], 0.01f);
            for (uint32_t k = 1; k < kF; ++k)
                ASSERT_LE(right[wrap + k], right[wrap + k - 1]) << k;
            // The incoming side is the loop start onwards: outgoing B + k, incoming A + k.
            const float g = right[wrap + 100];
            EXPECT_NEAR(left[wrap + 100], (kB + 100) * g + (kA + 100) * std::sqrt(1.0f - g * g), 0.5f);
        }
    }
}

TEST(RenderFromBuffers, AnEndMovedBehindThePositionJumpsToTheStartWithACrossfade)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
    qvtest::fillStore(1000000, [](uint64_t n) { return float(n); }, [](uint64_t) { return 1.0f; });
    engine.setCurrentFrame(50000);
    engine.setIsRunning(true);
    std::vector<float> left(512), right(512);
    output->pull(512, left.data(), right.data());
    engine.setLoopStartFrame(10000);
    engine.setLoopEndFrame(40000);
    engine.setIsLooping(true);
    output->pull(512, left.data(), right.data());
    // Both sides are 1 on the right: an equal-power blend of a signal with itself rises above 1.
    EXPECT_GT(right[QV_AudioEngine::kLoopCrossfadeFrames / 2], 1.3f);
    EXPECT_EQ(left[QV_AudioEngine::kLoopCrossfadeFrames], float(10000 + QV_AudioEngine::kLoopCrossfadeFrames));
    EXPECT_EQ(engine.currentFrame(), 10512u);
}
