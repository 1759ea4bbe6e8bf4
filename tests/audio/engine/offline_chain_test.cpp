// The whole chain (render callback -> equalizer -> time-pitch -> output) rendered offline: the
// sound that comes out for the settings the program makes.
#include "offline_engine.h"
#include "support/tone_analysis.h"
#include "support/transfer_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
constexpr double kRate = 44100.0;

float tone(uint64_t n, double frequency, float amplitude = 0.5f)
{
    return amplitude * float(std::sin(2.0 * M_PI * frequency * double(n) / kRate));
}

class OfflineChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output = qvtest::buildOfflineChain();
        ASSERT_NE(output, nullptr);
    }
    void TearDown() override { engine.setIsRunning(false); }
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QV_OfflineOutputUnit* output = nullptr;
};
} // namespace

TEST_F(OfflineChainTest, NeutralSettingsPlayTheStoreSampleForSample)
{
    qvtest::fillStoreWithFrameNumbers(100000);
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, 50000);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], float(n)) << "frame " << n;
}

TEST_F(OfflineChainTest, PlusTwelveHundredCentsDoublesA440HzTone)
{
    qvtest::fillStore(5 * 44100, [](uint64_t n) { return tone(n, 440); }, [](uint64_t n) { return tone(n, 440); });
    engine.setPlaybackPitch(1200.0f);
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, 3 * 44100);
    EXPECT_NEAR(qvtest::estimateFrequency(out.data() + 44100, 88200, kRate), 880.0, 880.0 * 0.005);
}

TEST_F(OfflineChainTest, HalfRateDoublesTheLength)
{
    // Two seconds of tone between silences; its length in the output is measured edge to edge.
    constexpr uint64_t kStart = 22050, kFrames = 88200;
    auto burst = [](uint64_t n) { return n >= kStart && n < kStart + kFrames ? tone(n, 440) : 0.0f; };
    qvtest::fillStore(4 * 44100, burst, burst);
    engine.setPlaybackRate(0.5f);
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, 7 * 44100);
    const auto [first, last] = qvtest::soundingSpan(out.data(), out.size(), 0.25f);
    ASSERT_LT(first, last);
    EXPECT_NEAR(double(last - first), 2.0 * kFrames, 2.0 * kFrames * 0.01);
}

TEST_F(OfflineChainTest, VolumeOneHalfHalvesTheAmplitude)
{
    qvtest::fillStore(2 * 44100, [](uint64_t n) { return tone(n, 1000); }, [](uint64_t n) { return tone(n, 1000); });
    engine.setOutputVolume(0.5f);
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, 44100);
    EXPECT_NEAR(qvtest::toneAmplitude(out.data() + 4096, 32768, kRate, 1000), 0.25, 0.25 * 0.01);
    EXPECT_EQ(engine.outputVolume(), 0.5f);
}

TEST_F(OfflineChainTest, ABandSetThroughTheEngineShapesTheSound)
{
    qvtest::fillStore(2 * 44100, [](uint64_t n) { return tone(n, 1000, 0.1f) + tone(n, 125, 0.1f); },
                      [](uint64_t n) { return 0.0f; });
    engine.setEqBandLevel(17, 6.0f); // 1 kHz
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, 44100);
    EXPECT_NEAR(20 * std::log10(qvtest::toneAmplitude(out.data() + 8192, 32768, kRate, 1000) / 0.1), 6.0, 1.0);
    EXPECT_NEAR(20 * std::log10(qvtest::toneAmplitude(out.data() + 8192, 32768, kRate, 125) / 0.1), 0.0, 1.0);
    EXPECT_EQ(engine.eqBandLevel(17), 6.0f);
}

TEST_F(OfflineChainTest, TheTenBandsMeetTheirGainsOnNoiseThroughTheWholeChain)
{
    // All ten bands at +6 dB: 40 Hz to 12 kHz within 1 dB of +6, measured on noise that went
    // through the render callback, the equalizer, the bypassed time-pitch unit and the output.
    const std::vector<float> noise = qvtest::whiteNoise(1 << 18, 0.05f, 9);
    qvtest::fillStore(noise.size(), [&](uint64_t n) { return noise[n]; }, [&](uint64_t n) { return noise[n]; });
    for (uint32_t band = 2; band <= 29; band += 3)
        engine.setEqBandLevel(band, 6.0f);
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, noise.size() - 2048);
    for (double f = 40.0; f <= 12000.0; f *= std::pow(2.0, 1.0 / 4.0))
        EXPECT_NEAR(qvtest::transferGainDb(noise, out, f, kRate, 8192), 6.0, 1.0) << f << " Hz";
}

TEST_F(OfflineChainTest, ASeekLeavesNoAudioFromBeforeIt)
{
    // Loud tone in the first half, silence in the second; the seek into the silence is made
    // while the stretcher and the equalizer are full of the tone.
    auto song = [](uint64_t n) { return n < 200000 ? tone(n, 440, 0.8f) : 0.0f; };
    qvtest::fillStore(400000, song, song);
    engine.setPlaybackRate(0.8f);
    engine.setPlaybackPitch(-200.0f);
    engine.setEqBandLevel(8, 12.0f);
    engine.setIsRunning(true);
    qvtest::pullLeft(output, 44100);
    engine.setCurrentFrame(250000);
    const std::vector<float> after = qvtest::pullLeft(output, 16384);
    EXPECT_LT(qvtest::peakLevel(after.data(), after.size()), 1e-4);
}

TEST_F(OfflineChainTest, TheLoopWrapsAtItsEndFrameInsideACall)
{
    qvtest::fillStoreWithFrameNumbers(100000);
    engine.setLoopStartFrame(10000);
    engine.setLoopEndFrame(20000);
    engine.setIsLooping(true);
    engine.setCurrentFrame(9728);
    engine.setIsRunning(true);
    const std::vector<float> out = qvtest::pullLeft(output, 512 * 40);
    // The last frame before the wrap is 19,999, wherever the calls fall; after the crossfade the
    // loop start plays on, one loop length later.
    const size_t wrap = 20000 - 9728;
    EXPECT_EQ(out[wrap - 1], 19999.0f);
    const uint32_t fade = QV_AudioEngine::kLoopCrossfadeFrames;
    EXPECT_EQ(out[wrap + fade], float(10000 + fade));
    EXPECT_EQ(out[wrap + 10000 - 1], 19999.0f);
}

TEST_F(OfflineChainTest, LoopWrapsOverAToneAreSeamlessAtEverySpeed)
{
    // Loop points 0.3 and 0.64 of a cycle into the 440 Hz tone: a plain cut would step the
    // waveform by 1.7 times the amplitude. The crossfade keeps every step near the tone's own.
    qvtest::fillStore(441000, [](uint64_t n) { return tone(n, 440); }, [](uint64_t n) { return tone(n, 440); });
    for (float rate : {1.0f, 0.6f}) {
        SCOPED_TRACE(rate);
        engine.setIsRunning(false);
        engine.setPlaybackRate(rate);
        engine.setLoopStartFrame(44130);
        engine.setLoopEndFrame(60000);
        engine.setIsLooping(true);
        engine.setCurrentFrame(44130);
        engine.setIsRunning(true);
        const std::vector<float> out = qvtest::pullLeft(output, 44100 * 2);
        const size_t from = 8820; // past the stretcher's start
        const double amplitude = std::sqrt(2.0) * qvtest::rmsLevel(out.data() + from, out.size() - from);
        double largest = 0;
        size_t at = 0;
        for (size_t i = from + 1; i < out.size(); ++i)
            if (std::fabs(out[i] - out[i - 1]) > largest) {
                largest = std::fabs(out[i] - out[i - 1]);
                at = i;
            }
        const double toneStep = 2.0 * amplitude * std::sin(M_PI * 440.0 / kRate);
        EXPECT_LE(largest / toneStep, 2.0) << "at output frame " << at;
    }
}
