// The time-pitch unit over a generated source: pitch and length are changed as asked, the bypass
// at rate 1 and pitch 0 is sample-exact, going in and out of it does not click, out-of-range
// values are refused, and a reset leaves nothing of the audio before it.
#include "platform/audio/QV_TimePitchUnit.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {
constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 512;

// An endless source: sample n of the stream is signal(n), the same on both channels.
struct Source {
    // A pure function of the frame number, so a test can work out afterwards what any input frame
    // held.
    std::function<float(uint64_t)> signal;
    // Counts input frames, not output frames. The two drift apart when the rate is not 1, and
    // tests read this to learn how far into the source the unit has got.
    uint64_t pulled = 0;
};

QV_Status feed(void* context, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t,
               uint32_t frames, QV_AudioBufferList* data)
{
    auto* source = static_cast<Source*>(context);
    for (uint32_t i = 0; i < frames; ++i) {
        const float v = source->signal(source->pulled + i);
        data->mBuffers[0].mData[i] = v;
        data->mBuffers[1].mData[i] = v;
    }
    source->pulled += frames;
    return QVStatus::noErr;
}

// The phase is worked out from n each time instead of being added up, so no rounding error builds
// up and the stream can be restarted at any frame.
float sine(uint64_t n, double frequency, float amplitude = 0.5f)
{
    return amplitude * float(std::sin(2.0 * M_PI * frequency * double(n) / kRate));
}

// Hashes the frame number instead of keeping a generator's state, so frames can be asked for again
// and in any order. Hashing n + 1 keeps frame 0 away from zero, which the shifts and
// multiplications below would leave at zero.
float noiseAt(uint64_t n)
{
    // Deterministic white noise, so an output sample can be matched to its input frame.
    uint64_t x = (n + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    // The top 53 bits fill a double's precision exactly and give a value from 0 to 1; taking off
    // 0.5 centres the noise on zero.
    return float(double(x >> 11) / double(1ull << 53)) - 0.5f;
}

class TimePitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(unit.initialize(), QVStatus::noErr);
        // Registered once for the whole test. The source is a member, so tests can replace
        // source.signal later without setting the callback again.
        unit.setRenderCallback(&feed, &source);
    }
    // Renders `frames` frames (left channel), calling `before(frame)` ahead of each block.
    std::vector<float> render(size_t frames, const std::function<void(size_t)>& before = {})
    {
        std::vector<float> out(frames), right(kBlock);
        for (size_t done = 0; done < frames; done += kBlock) {
            // An empty std::function tests as false, and calling it would throw. The frame passed
            // on is always a multiple of kBlock.
            if (before)
                before(done);
            const uint32_t n = uint32_t(std::min<size_t>(kBlock, frames - done));
            QV_AudioBufferList list;
            list.mNumberBuffers = 2;
            list.mBuffers[0] = {1, n * 4, out.data() + done};
            list.mBuffers[1] = {1, n * 4, right.data()};
            EXPECT_EQ(unit.render(nullptr, nullptr, n, &list), QVStatus::noErr);
        }
        return out;
    }
    QV_TimePitchUnit unit;
    Source source;
};

// A click shows up as a jump between neighbouring samples that is larger than the signal's own
// slope. Fewer than two samples give 0.
double largestStep(const std::vector<float>& v)
{
    double step = 0;
    for (size_t n = 1; n < v.size(); ++n)
        step = std::max(step, double(std::abs(v[n] - v[n - 1])));
    return step;
}
} // namespace

TEST_F(TimePitchTest, PlusTwelveHundredCentsDoublesATone)
{
    source.signal = [](uint64_t n) { return sine(n, 440.0); };
    ASSERT_EQ(unit.setParameter(QV_TimePitchUnit::kPitchParameter, 1200.0f), QVStatus::noErr);
    // Two seconds are rendered and only the second one is measured, which leaves out the unit's
    // start-up. 1200 cents are one octave, so 440 Hz becomes 880 Hz, with 4.4 Hz allowed either
    // way.
    const std::vector<float> out = render(2 * 44100);
    const double f = qvtest::estimateFrequency(out.data() + 44100, 44100, kRate);
    EXPECT_NEAR(f, 880.0, 880.0 * 0.005);
}

TEST_F(TimePitchTest, HalfRateDoublesTheLength)
{
    // A two-second burst of tone between silences: its length in the output is measured from
    // where it starts to where it ends, so the stretcher's delay cancels out.
    constexpr uint64_t kBurstStart = 22050, kBurstFrames = 88200;
    source.signal = [](uint64_t n) {
        return n >= kBurstStart && n < kBurstStart + kBurstFrames ? sine(n, 440.0) : 0.0f;
    };
    ASSERT_EQ(unit.setParameter(QV_TimePitchUnit::kRateParameter, 0.5f), QVStatus::noErr);
    // The source goes silent again at frame 110250, which at half rate is about output frame
    // 220500. Six seconds are 264600 frames, so the end of the burst fits with about a second to
    // spare for the delay.
    const std::vector<float> out = render(6 * 44100);
    const auto [first, last] = qvtest::soundingSpan(out.data(), out.size(), 0.25f);
    ASSERT_LT(first, last);
    // 88200 frames become 176400, with 1764 allowed either way.
    EXPECT_NEAR(double(last - first), 2.0 * kBurstFrames, 2.0 * kBurstFrames * 0.01);
    // The pitch must stay at 440 Hz while the length doubles. The measured stretch begins 20000
    // frames into the burst and ends well before its last frames.
    EXPECT_NEAR(qvtest::estimateFrequency(out.data() + first + 20000, 100000, kRate), 440.0, 440.0 * 0.005);
}

TEST_F(TimePitchTest, RateOneAndPitchZeroPassTheInputSampleForSample)
{
    // Noise rather than a tone, because a shift of even one frame then changes nearly every
    // sample.
    source.signal = noiseAt;
    const std::vector<float> out = render(20000);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], noiseAt(n)) << "frame " << n;
    EXPECT_TRUE(unit.isBypassed());
}

TEST_F(TimePitchTest, BackAtRateOneTheBypassIsExactAgainWithinTheStretchersDelay)
{
    source.signal = noiseAt;
    unit.setParameter(QV_TimePitchUnit::kRateParameter, 0.8f);
    render(44100);
    EXPECT_FALSE(unit.isBypassed());
    unit.setParameter(QV_TimePitchUnit::kRateParameter, 1.0f);
    render(8192); // the crossfade back
    ASSERT_TRUE(unit.isBypassed());

    // Every block now is the input delayed by one fixed number of frames.
    const uint64_t pulledBefore = source.pulled;
    // The input position is noted before this render, because the render itself moves it on.
    const std::vector<float> out = render(8192);
    uint64_t delay = 0;
    bool found = false;
    // Tries each delay until two neighbouring samples match, since one could match by chance.
    // About 43000 frames have been pulled by now, so subtracting up to 16384 cannot go below frame
    // 0.
    for (; delay < 16384 && !found; ++delay)
        found = out[0] == noiseAt(pulledBefore - delay) && out[1] == noiseAt(pulledBefore - delay + 1);
    ASSERT_TRUE(found);
    // The loop adds one more after the match before it ends: a match at 100 leaves 101.
    --delay;
    EXPECT_LE(delay, 8192u);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], noiseAt(pulledBefore - delay + n)) << "frame " << n;
}

TEST_F(TimePitchTest, GoingInAndOutOfTheBypassDoesNotClick)
{
    source.signal = [](uint64_t n) { return sine(n, 440.0); };
    const std::vector<float> out = render(4 * 44100, [&](size_t frame) {
        // The changes fall on multiples of 44032, which is 86 blocks of 512, since `frame` only
        // takes block starts. With 44100 no comparison would be true and no change would happen.
        if (frame == 44032)
            unit.setParameter(QV_TimePitchUnit::kRateParameter, 0.9f);
        if (frame == 2 * 44032)
            unit.setParameter(QV_TimePitchUnit::kRateParameter, 1.0f);
        if (frame == 3 * 44032)
            unit.setParameter(QV_TimePitchUnit::kRateParameter, 1.25f);
    });
    const double toneStep = 0.5 * 2.0 * M_PI * 440.0 / kRate;
    // The tone's steepest step is about 0.031, so the limit is about 0.094. The margin leaves room
    // for the crossfades and the stretcher, while a hard cut between two phases could jump by up
    // to 1.0.
    EXPECT_LT(largestStep(out), 3.0 * toneStep);
}

TEST_F(TimePitchTest, ValuesOutsideTheRangesAreRefusedAndTheOldValuesStay)
{
    struct Case {
        QV_AudioUnitParameterID id;
        float value;
        bool accepted;
    };
    // Id 0 takes 1/32 to 32 with both ends included, so 0.02 is just below the lowest value,
    // 0.03125. Id 1 takes -2400 to 2400, and id 2 is refused. The order matters: each refused
    // value must leave what the last accepted one set.
    const Case cases[] = {
        {0, 1.0f / 32.0f, true}, {0, 32.0f, true}, {0, 0.02f, false}, {0, 33.0f, false},
        {0, std::nanf(""), false}, {1, -2400.0f, true}, {1, 2400.0f, true}, {1, 2401.0f, false},
        {1, -3000.0f, false}, {2, 0.0f, false},
    };
    for (const Case& c : cases) {
        float before = 0;
        unit.getParameter(c.id, &before);
        const QV_Status status = unit.setParameter(c.id, c.value);
        float after = 0;
        unit.getParameter(c.id, &after);
        if (c.accepted) {
            EXPECT_EQ(status, QVStatus::noErr) << c.id << " " << c.value;
            EXPECT_EQ(after, c.value);
        } else {
            EXPECT_NE(status, QVStatus::noErr) << c.id << " " << c.value;
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(TimePitchTest, AResetLeavesNothingOfTheAudioBeforeIt)
{
    for (float rate : {1.0f, 0.7f}) {
        uint64_t silentFrom = UINT64_MAX;
        // Captures silentFrom by reference, so the assignment further down turns the running
        // source silent. UINT64_MAX means the tone does not end yet.
        source.signal = [&](uint64_t n) { return n < silentFrom ? sine(n, 440.0) : 0.0f; };
        unit.setParameter(QV_TimePitchUnit::kRateParameter, rate);
        render(44100);
        // Every frame not yet pulled is silent from here on, so any sound after the reset was held
        // inside the unit. Rate 1 tests this for the bypass, 0.7 for the stretcher.
        silentFrom = source.pulled;
        unit.reset();
        const std::vector<float> out = render(16384);
        EXPECT_LT(qvtest::peakLevel(out.data(), out.size()), 1e-4) << "rate " << rate;
        // Starts the source over for the next rate; the next pass also replaces the signal before
        // it renders, as this one refers to a local of this pass.
        source.pulled = 0;
    }
}
