// Where an output that takes over puts the audio it is handed: silence and moved frames make
// whole slices, and the moved audio starts within half a slice of when it is wanted, early or
// late, never always late.
#include "platform/audio/QV_HandOverLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(HandOverLayout, WholeSlicesAndTheMovedAudioWithinHalfASliceOfWhenItIsWanted)
{
    constexpr uint32_t kSlice = 512, kRoom = 20 * kSlice;
    struct Case {
        uint64_t wanted;
        uint32_t moved;
        uint32_t silence;
        uint32_t skipped;
    };
    const Case cases[] = {
        {0, 1024, 0, 0},           // already whole slices, wanted at once
        {0, 1106, 0, 82},          // 82 over: left out rather than 430 frames of silence
        {0, 1400, 136, 0},         // 376 over: 136 of silence is nearer
        {300, 1106, 430, 0},       // wanted after 300: 430 is the nearest that makes slices
        {2400, 1420, 2164, 0},     // the old output still plays for a while
        {100, 0, 0, 0},            // nothing moved: nothing to place
        {100000, 1024, kRoom - 1024, 0},    // more silence wanted than fits
        {0, kRoom + 700, 0, 700},  // more moved than fits: the oldest frames go
    };
    for (const Case& c : cases) {
        const QV_HandOverLayout layout = qvLayOutHandOver(c.wanted, c.moved, kRoom, kSlice);
        EXPECT_EQ(layout.silence, c.silence) << c.wanted << " " << c.moved;
        EXPECT_EQ(layout.skipped, c.skipped) << c.wanted << " " << c.moved;
        EXPECT_EQ((layout.silence + c.moved - layout.skipped) % kSlice, 0u) << c.wanted << " " << c.moved;
    }
    // Over every wanted silence, the moved audio's first frame lands on average where wanted.
    double error = 0, worst = 0;
    for (uint64_t wanted = 0; wanted < 4 * kSlice; ++wanted) {
        const QV_HandOverLayout layout = qvLayOutHandOver(wanted + kSlice, 1106, kRoom, kSlice);
        const double off = double(layout.silence) - double(layout.skipped) - double(wanted + kSlice);
        error += off;
        worst = std::max(worst, std::abs(off));
    }
    EXPECT_LE(worst, kSlice / 2.0);
    EXPECT_NEAR(error / (4 * kSlice), 0.0, 1.0);
}
