// The graphic equalizer measured on noise: the accuracy of the ten octave bands the program
// drives, a flat setting that passes audio untouched, gliding changes and the peak guard.
#include "platform/audio/QV_GraphicEQUnit.h"
#include "support/tone_analysis.h"
#include "support/transfer_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 512;
// Element i of a gain array belongs to kOctaveIds[i], so index 4 sets id 14 and index 5 sets id
// 17, the 1 kHz band. The ids go up in threes.
constexpr int kOctaveIds[10] = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29};

struct Source {
    std::vector<float> left, right;
    size_t position = 0;
};

QV_Status feed(void* context, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t,
               uint32_t frames, QV_AudioBufferList* data)
{
    auto* source = static_cast<Source*>(context);
    for (uint32_t i = 0; i < frames; ++i) {
        // Reads past the end give silence rather than failing, so a unit may pull more frames than
        // the input holds.
        const size_t p = source->position + i;
        data->mBuffers[0].mData[i] = p < source->left.size() ? source->left[p] : 0.0f;
        data->mBuffers[1].mData[i] = p < source->right.size() ? source->right[p] : 0.0f;
    }
    // The position carries over from one pull to the next, so the input plays on without a gap
    // whatever block sizes the unit asks for.
    source->position += frames;
    return QVStatus::noErr;
}

std::vector<float> noise(size_t count, float amplitude, unsigned seed)
{
    return qvtest::whiteNoise(count, amplitude, seed);
}

// Renders `input` (both channels) through `eq`; returns the left output.
std::vector<float> renderThrough(QV_GraphicEQUnit& eq, const std::vector<float>& input)
{
    // The unit is left pointing at this local once the function returns. Every later render
    // therefore has to set its callback again first, as each call here does.
    Source source{input, input};
    eq.setRenderCallback(&feed, &source);
    // The left channel is written straight into its place in `out`, while `right` is one block of
    // scratch space that each pass overwrites.
    std::vector<float> out(input.size()), right(kBlock);
    for (size_t done = 0; done < input.size(); done += kBlock) {
        // The last block may be short: 44100 frames are 86 blocks of 512 and one of 68.
        const uint32_t n = uint32_t(std::min<size_t>(kBlock, input.size() - done));
        QV_AudioBufferList list;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, n * 4, out.data() + done};
        list.mBuffers[1] = {1, n * 4, right.data()};
        EXPECT_EQ(eq.render(nullptr, nullptr, n, &list), QVStatus::noErr);
    }
    return out;
}

double transferDb(const std::vector<float>& x, const std::vector<float>& y, double frequency, size_t skip)
{
    return qvtest::transferGainDb(x, y, frequency, kRate, skip);
}

class GraphicEQTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(eq.initialize(), QVStatus::noErr); }
    // Returns void because the ASSERT macros can only be used in a function that returns nothing.
    void setOctaveBands(const std::array<float, 10>& gains)
    {
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(eq.setParameter(kOctaveIds[i], gains[i]), QVStatus::noErr);
    }
    QV_GraphicEQUnit eq;
    // 262144 frames, about 6 seconds. The level is low on purpose: +12 dB is a factor of about 4,
    // which takes 0.05 to about 0.2, far from full scale, so the peak guard does not distort the
    // measured gain.
    const std::vector<float> input = noise(1 << 18, 0.05f, 7);
    // About 186 ms at 44.1 kHz. The measurements skip these frames in both input and output.
    static constexpr size_t kSettle = 8192; // the gains glide in over the first frames
};
} // namespace

TEST_F(GraphicEQTest, AllTenBandsAtOneGainGiveThatGainFrom40HzTo12kHz)
{
    for (float gain : {-12.0f, -6.0f, 3.0f, 12.0f}) {
        setOctaveBands({gain, gain, gain, gain, gain, gain, gain, gain, gain, gain});
        // The same unit is used for every gain, so the reset keeps the tail of the previous pass
        // out of the next measurement.
        eq.reset();
        const std::vector<float> output = renderThrough(eq, input);
        // Steps of an eighth of an octave give 66 frequencies, the last near 11.2 kHz. Most lie
        // between the band centres, where a dip or bump from badly overlapping bands would show.
        for (double f = 40.0; f <= 12000.0; f *= std::pow(2.0, 1.0 / 8.0))
            EXPECT_NEAR(transferDb(input, output, f, kSettle), gain, 1.0) << "at " << f << " Hz, all bands " << gain;
    }
}

TEST_F(GraphicEQTest, EveryCentreIsWithinOneDecibelOfItsBand)
{
    const std::array<std::array<float, 10>, 4> settings{{
        {12, -12, 12, -12, 12, -12, 12, -12, 12, -12}, // the hardest case: alternating extremes
        {0, 0, 0, 0, 6, 0, 0, 0, 0, 0},
        {-3, 4, 9, -7, 0, 2, -12, 5, 11, 8},
        {12, 12, 0, 0, 0, 0, 0, 0, -12, -12},
    }};
    for (const auto& gains : settings) {
        setOctaveBands(gains);
        eq.reset();
        const std::vector<float> output = renderThrough(eq, input);
        // The frequency comes from the unit itself, so this checks each gain at the centre the
        // unit claims for that id. Neighbouring bands spill into each other, which is why the
        // alternating setting is hard to meet.
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(transferDb(input, output, QV_GraphicEQUnit::bandFrequency(kOctaveIds[i]), kSettle), gains[i], 1.0)
                << "band id " << kOctaveIds[i];
    }
}

TEST_F(GraphicEQTest, FlatPassesTheInputUnchangedAndComputesNoFilter)
{
    const std::vector<float> output = renderThrough(eq, input);
    // An exact comparison of every sample: even a delay of one frame or a rounding error in the
    // last bit fails it.
    EXPECT_EQ(output, input);
    EXPECT_EQ(eq.activeSectionCount(), 0);

    // Back to flat after a boost: the filters are dropped again once the glide has ended.
    eq.setParameter(14, 6.0f);
    // The output is thrown away; rendering is what moves the glide along, so that the filters are
    // in use when the count is read.
    renderThrough(eq, noise(8192, 0.05f, 1));
    EXPECT_GT(eq.activeSectionCount(), 0);
    eq.setParameter(14, 0.0f);
    renderThrough(eq, noise(16384, 0.05f, 2));
    EXPECT_EQ(eq.activeSectionCount(), 0);
}

TEST_F(GraphicEQTest, ValuesOutsideTheRangeAreRefusedAndTheOldValueStays)
{
    ASSERT_EQ(eq.setParameter(8, 5.0f), QVStatus::noErr);
    EXPECT_NE(eq.setParameter(8, 30.0f), QVStatus::noErr);
    // NaN needs its own case because it compares false with both ends of a range, so a check for
    // "below the minimum or above the maximum" lets it through.
    EXPECT_NE(eq.setParameter(8, std::nanf("")), QVStatus::noErr);
    EXPECT_NE(eq.setParameter(31, 0.0f), QVStatus::noErr); // no parameter 31
    float value = 0;
    ASSERT_EQ(eq.getParameter(8, &value), QVStatus::noErr);
    EXPECT_EQ(value, 5.0f);
}

TEST_F(GraphicEQTest, AChangeWhilePlayingGlidesWithoutAStep)
{
    // A 1 kHz tone; the 1 kHz band jumps from 0 to +12 dB half way. The largest change from one
    // sample to the next stays what a tone of the final level has: no click.
    std::vector<float> tone(44100);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.2f * float(std::sin(2.0 * M_PI * 1000.0 * double(n) / kRate));
    Source source{tone, tone};
    eq.setRenderCallback(&feed, &source);
    std::vector<float> out(tone.size()), right(kBlock);
    for (size_t done = 0; done < tone.size(); done += kBlock) {
        // 22016 is 43 blocks of 512. The test for equality needs a multiple of the block size;
        // 22050, the exact middle, would never match.
        if (done == 22016)
            eq.setParameter(17, 12.0f);
        const uint32_t n = uint32_t(std::min<size_t>(kBlock, tone.size() - done));
        QV_AudioBufferList list;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, n * 4, out.data() + done};
        list.mBuffers[1] = {1, n * 4, right.data()};
        eq.render(nullptr, nullptr, n, &list);
    }
    // Frames 40000 to 43999 start about 0.4 s after the change, when the gain should have arrived.
    const double finalPeak = qvtest::peakLevel(out.data() + 40000, 4000);
    // +12 dB takes the peak from 0.2 to about 0.8, still below full scale, so the peak guard has
    // no reason to act here.
    EXPECT_NEAR(20 * std::log10(finalPeak / 0.2), 12.0, 1.0);
    double largestStep = 0;
    for (size_t n = 1; n < out.size(); ++n)
        largestStep = std::max(largestStep, double(std::abs(out[n] - out[n - 1])));
    // For a peak of 0.8 this is about 0.113 per sample, and the limit below about 0.125. The
    // change falls near a crest of the tone, where switching the level at once would step by about
    // 0.6.
    const double toneStep = finalPeak * 2.0 * M_PI * 1000.0 / kRate; // steepest slope of the tone
    EXPECT_LT(largestStep, toneStep * 1.1);
}

TEST_F(GraphicEQTest, BoostsOfLoudAudioDoNotGoPastFullScale)
{
    setOctaveBands({12, 12, 12, 12, 12, 12, 12, 12, 12, 12});
    // At +12 dB a level of 0.9 would reach about 3.6. The whole output is checked, including the
    // frames in which the gains are still gliding.
    const std::vector<float> output = renderThrough(eq, noise(44100, 0.9f, 3));
    EXPECT_LE(qvtest::peakLevel(output.data(), output.size()), 1.0);
}

TEST_F(GraphicEQTest, ResetForgetsTheFiltersHistory)
{
    setOctaveBands({12, 12, 12, 12, 12, 12, 12, 12, 12, 12});
    renderThrough(eq, noise(8192, 0.5f, 4));
    eq.reset();
    // With only silence going in, any sample other than zero must come from the loud noise
    // rendered before the reset.
    const std::vector<float> output = renderThrough(eq, std::vector<float>(4096, 0.0f));
    EXPECT_EQ(qvtest::peakLevel(output.data(), output.size()), 0.0);
}
