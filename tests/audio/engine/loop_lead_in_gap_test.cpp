// A loop with a lead-in and a gap: each wrap plays the gap's silence, then goes on lead-in frames
// before the loop start; the audio after the end fades out into the silence and the lead-in fades
// in from it, so neither side clicks.
#include "offline_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr uint64_t kA = 30011, kB = 52007, kLeadIn = 4410, kGap = 2205;
constexpr uint32_t kF = QV_AudioEngine::kLoopCrossfadeFrames;

class LoopLeadInGap : public ::testing::Test {
protected:
    void TearDown() override
    {
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        engine.setIsRunning(false);
        engine.setLoopLeadInFrames(0);
        engine.setLoopGapFrames(0);
    }
    QV_OfflineOutputUnit* playLoop(uint64_t leadIn, uint64_t gap)
    {
        QV_AudioEngine& engine = QV_AudioEngine::shared();
        QV_OfflineOutputUnit* output = qvtest::buildOfflineChain();
        engine.setLoopStartFrame(kA);
        engine.setLoopEndFrame(kB);
        engine.setLoopLeadInFrames(leadIn);
        engine.setLoopGapFrames(gap);
        engine.setIsLooping(true);
        engine.setCurrentFrame(kA);
        engine.setIsRunning(true);
        return output;
    }
};

TEST_F(LoopLeadInGap, EachRepeatIsSilenceThenTheLeadInThenTheLoop)
{
    for (const uint32_t block : {512u, 300u, 4096u}) {
        SCOPED_TRACE(block);
        qvtest::fillStoreWithFrameNumbers(1000000);
        QV_OfflineOutputUnit* output = playLoop(kLeadIn, kGap);
        const uint64_t pass = kGap + (kB - (kA - kLeadIn)); // every repeat after the first
        const size_t frames = size_t((kB - kA) + 2 * pass + 1000);
        const std::vector<float> left = qvtest::pullLeft(output, frames, block);
        for (uint64_t repeat = 0; repeat < 2; ++repeat) {
            const size_t wrap = size_t((kB - kA) + repeat * pass);
            EXPECT_EQ(left[wrap - 1], float(kB - 1));
            // The audio after B fades out into the gap, then the gap is silent.
            EXPECT_NEAR(left[wrap], float(kB), 0.01f * kB);
            for (size_t k = kF; k < kGap; ++k)
                ASSERT_EQ(left[wrap + k], 0.0f) << k;
            // The lead-in starts kLeadIn before A, rising from silence, then plays plainly.
            const size_t leadIn = wrap + kGap;
            EXPECT_LT(left[leadIn], 0.01f * float(kA - kLeadIn));
            for (uint32_t k = 1; k < kF; ++k)
                ASSERT_GE(left[leadIn + k] / float(kA - kLeadIn + k), left[leadIn + k - 1] / float(kA - kLeadIn + k - 1));
            EXPECT_EQ(left[leadIn + kF], float(kA - kLeadIn + kF));
            EXPECT_EQ(left[leadIn + kLeadIn], float(kA)) << "through A without a jump";
        }
    }
}

TEST_F(LoopLeadInGap, ALeadInBeforeTheSongsStartBeginsAtItsFirstFrame)
{
    qvtest::fillStoreWithFrameNumbers(1000000);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = playLoop(0, 0);
    engine.setLoopStartFrame(1000);
    engine.setLoopEndFrame(9000);
    engine.setLoopLeadInFrames(5000);
    engine.setCurrentFrame(1000);
    const std::vector<float> left = qvtest::pullLeft(output, 8000 + kF + 10);
    EXPECT_EQ(left[8000 + kF], float(kF));
}

// Over a low tone, the largest step between two samples around every wrap stays that of the
// tone itself: the fade-out into the gap and the fade-in after it are smooth.
TEST_F(LoopLeadInGap, TheWrapsOverAToneAreClickFree)
{
    const double w = 2.0 * M_PI * 110.0 / 44100.0;
    qvtest::fillStore(1000000, [w](uint64_t n) { return float(0.8 * std::sin(w * double(n))); },
                      [w](uint64_t n) { return float(0.8 * std::sin(w * double(n))); });
    const double toneStep = 0.8 * w; // the largest step of the tone itself
    for (const uint64_t gap : {uint64_t(0), uint64_t(100), kGap}) {
        SCOPED_TRACE(gap);
        QV_OfflineOutputUnit* output = playLoop(kLeadIn, gap);
        const std::vector<float> left = qvtest::pullLeft(output, size_t(3 * (kB - kA + kLeadIn + gap)));
        double largest = 0;
        for (size_t k = 1; k < left.size(); ++k)
            largest = std::max(largest, double(std::fabs(left[k] - left[k - 1])));
        EXPECT_LT(largest, 2.5 * toneStep);
    }
}

TEST_F(LoopLeadInGap, ASeekEndsAGapAtOnce)
{
    qvtest::fillStoreWithFrameNumbers(1000000);
    QV_OfflineOutputUnit* output = playLoop(0, 44100);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    qvtest::pullLeft(output, size_t(kB - kA + 1000)); // into the gap
    engine.setCurrentFrame(40000);
    const std::vector<float> left = qvtest::pullLeft(output, 512);
    EXPECT_EQ(left[0], 40000.0f);
}

} // namespace
