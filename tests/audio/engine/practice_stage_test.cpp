// The practice stage between the time-pitch unit and the output, fed by a known signal: the part
// the user chose to hear (one side, mono, the centre lowered, one band kept), a bit-exact bypass
// when off, and the count-in's clicks, after which the song starts on the next beat.
#include "audio/engine/practice/QV_PracticeStageUnit.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Runs the practice stage on its own, fed by computed signals, and checks the samples that come
// out. StageRig stands on both sides of the stage: its render() asks the stage for blocks, and the
// stage asks back through source(), which computes the input from a running frame count. Because
// the input at a given frame can be computed again, the bypass tests compare output with input
// exactly. The part tests instead measure how much of a known tone is left, and the count-in test
// checks at which frame sound begins and how much input was used. Modes and the count-in are set
// before the render() they should affect.
constexpr double kRate = 44100;

// The stage with a source of its own: left(n) and right(n) at frame n of what was pulled.
struct StageRig {
    QV_PracticeStageUnit stage;
    std::function<float(uint64_t)> left, right;
    // Frames the stage has asked for so far, which is the position in the song and not in the
    // output. The two part ways during a count-in, when output goes on but the song has to wait.
    uint64_t pulled = 0;

    StageRig(std::function<float(uint64_t)> l, std::function<float(uint64_t)> r) : left(std::move(l)), right(std::move(r))
    {
        stage.initialize();
        // The stage keeps this address as its callback context, so a rig must stay where it was
        // built for as long as it renders.
        stage.setRenderCallback(&StageRig::source, this);
    }
    static QV_Status source(void* context, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t, uint32_t frames,
                            QV_AudioBufferList* data)
    {
        auto* rig = static_cast<StageRig*>(context);
        for (uint32_t i = 0; i < frames; ++i) {
            data->mBuffers[0].mData[i] = rig->left(rig->pulled + i);
            data->mBuffers[1].mData[i] = rig->right(rig->pulled + i);
        }
        // Advanced only after both channels are written, so the signal runs on without a break
        // whatever block sizes the stage asks for.
        rig->pulled += frames;
        return QVStatus::noErr;
    }
    // Renders `frames` frames in calls of 512; returns left and right.
    std::pair<std::vector<float>, std::vector<float>> render(size_t frames)
    {
        std::vector<float> l(frames), r(frames);
        for (size_t done = 0; done < frames; done += 512) {
            // The last call is cut to what is left so that it stays inside the vectors: 20000
            // frames are 39 calls of 512 and one of 32.
            const uint32_t n = uint32_t(std::min<size_t>(512, frames - done));
            QV_AudioBufferList list;
            list.mNumberBuffers = 2;
            list.mBuffers[0].mData = l.data() + done;
            list.mBuffers[1].mData = r.data() + done;
            QV_AudioUnitRenderActionFlags flags = 0;
            QV_AudioTimeStamp stamp;
            EXPECT_EQ(stage.render(&flags, &stamp, n, &list), QVStatus::noErr);
        }
        return {l, r};
    }
};

std::function<float(uint64_t)> sine(double hz, double amplitude = 0.5)
{
    // The phase comes from the absolute frame number, not from a running sum, so the same n gives
    // the same float again, as the exact comparisons need.
    return [=](uint64_t n) { return float(amplitude * std::sin(2 * M_PI * hz * double(n) / kRate)); };
}

std::function<float(uint64_t)> sum(std::function<float(uint64_t)> a, std::function<float(uint64_t)> b)
{
    // Captures copies of both functions, so signal = sum(signal, ...) wraps the former signal and
    // does not call itself.
    return [=](uint64_t n) { return a(n) + b(n); };
}

// Level in dB of `hz` in the second half of a signal (past the filters' settling).
double levelDb(const std::vector<float>& x, double hz)
{
    const size_t from = x.size() / 2;
    // The small term keeps the logarithm finite when the tone is absent: an amplitude of 0 reads
    // as -240 dB.
    return 20 * std::log10(qvtest::toneAmplitude(x.data() + from, x.size() - from, kRate, hz) + 1e-12);
}

TEST(PracticeStage, OffPassesTheSamplesBitForBit)
{
    StageRig rig(sine(441.3), sine(997.1, 0.3));
    const auto [l, r] = rig.render(20000);
    for (size_t n = 0; n < l.size(); ++n) {
        ASSERT_EQ(l[n], rig.left(n)) << n;
        ASSERT_EQ(r[n], rig.right(n)) << n;
    }
}

TEST(PracticeStage, EveryPartTurnedOffAgainPassesTheSamplesBitForBitFromTheNextCall)
{
    for (QV_PartMode mode : {QV_PartMode::leftOnly, QV_PartMode::rightOnly, QV_PartMode::mono, QV_PartMode::centreReduced,
                             QV_PartMode::bassFocus, QV_PartMode::guitarFocus, QV_PartMode::voiceFocus}) {
        SCOPED_TRACE(int(mode));
        StageRig rig(sine(441.3), sine(997.1, 0.3));
        rig.stage.setPartMode(mode);
        const auto [heardL, heardR] = rig.render(8192);
        bool changed = false;
        // Stops at the first sample that differs. Without this check, a mode that did nothing
        // would pass the bypass comparison below.
        for (size_t n = 0; n < heardL.size() && !changed; ++n)
            changed = heardL[n] != rig.left(n) || heardR[n] != rig.right(n);
        ASSERT_TRUE(changed) << "the part was heard while on";
        rig.stage.setPartMode(QV_PartMode::off);
        // Taken before the second render, because that call moves the count on. The first output
        // frame must match this input frame, which leaves no room for a fade or a filter tail
        // after switching off.
        const uint64_t from = rig.pulled;
        const auto [l, r] = rig.render(8192);
        for (size_t n = 0; n < l.size(); ++n) {
            ASSERT_EQ(l[n], rig.left(from + n)) << n;
            ASSERT_EQ(r[n], rig.right(from + n)) << n;
        }
    }
}

TEST(PracticeStage, OneSideOrBothAsOne)
{
    // 440 Hz is fed to the left only and 660 Hz to the right only, so each amplitude tells which
    // side reached an output. One side alone goes to both outputs at full level; mono is the half
    // sum, so a tone of 0.5 on one side comes out as 0.25 on both.
    const struct {
        QV_PartMode mode;
        double leftOut440, leftOut660, rightOut440, rightOut660; // amplitudes
    } cases[] = {
        {QV_PartMode::leftOnly, 0.5, 0, 0.5, 0},
        {QV_PartMode::rightOnly, 0, 0.5, 0, 0.5},
        {QV_PartMode::mono, 0.25, 0.25, 0.25, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        StageRig rig(sine(440), sine(660));
        rig.stage.setPartMode(c.mode);
        const auto [l, r] = rig.render(44100);
        EXPECT_NEAR(qvtest::toneAmplitude(l.data(), l.size(), kRate, 440), c.leftOut440, 0.01);
        EXPECT_NEAR(qvtest::toneAmplitude(l.data(), l.size(), kRate, 660), c.leftOut660, 0.01);
        EXPECT_NEAR(qvtest::toneAmplitude(r.data(), r.size(), kRate, 440), c.rightOut440, 0.01);
        EXPECT_NEAR(qvtest::toneAmplitude(r.data(), r.size(), kRate, 660), c.rightOut660, 0.01);
    }
}

TEST(PracticeStage, CentreReductionLowersTheCentreAndKeepsTheSidesAndTheBass)
{
    // A centred "voice" at 1 kHz and bass at 60 Hz, a "guitar" at 500 Hz on the left only.
    const auto centre = sum(sine(1000, 0.3), sine(60, 0.3));
    // The left-only guitar of 0.3 splits into 0.15 common to both sides and 0.15 of difference, so
    // 0.15 is left once the common half goes. The voice is equal on both sides and has no
    // difference to keep. The bass is just as centred, so it survives only if low frequencies are
    // spared.
    StageRig rig(sum(centre, sine(500, 0.3)), centre);
    rig.stage.setPartMode(QV_PartMode::centreReduced);
    const auto [l, r] = rig.render(88200);
    EXPECT_LT(levelDb(l, 1000), 20 * std::log10(0.3) - 30) << "the centred voice is gone";
    EXPECT_NEAR(levelDb(l, 500), 20 * std::log10(0.15), 1.0) << "the side part stays, at half (its mid goes)";
    EXPECT_NEAR(levelDb(l, 60), 20 * std::log10(0.3), 3.0) << "the bass stays";
}

TEST(PracticeStage, BandFocusKeepsItsBandAndLowersTheRest)
{
    // A below of 0 means that no tone under the band is fed or measured.
    const struct {
        QV_PartMode mode;
        double inside, below, above;
    } cases[] = {
        {QV_PartMode::bassFocus, 100, 0, 2000},
        {QV_PartMode::guitarFocus, 900, 60, 9000},
        {QV_PartMode::voiceFocus, 1000, 60, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto signal = sum(sine(c.inside, 0.2), sine(c.above, 0.2));
        if (c.below > 0)
            signal = sum(signal, sine(c.below, 0.2));
        StageRig rig(signal, signal);
        rig.stage.setPartMode(c.mode);
        const auto [l, r] = rig.render(88200);
        const double reference = 20 * std::log10(0.2);
        EXPECT_NEAR(levelDb(l, c.inside), reference, 2.0);
        EXPECT_LT(levelDb(l, c.above), reference - 15);
        if (c.below > 0)
            EXPECT_LT(levelDb(r, c.below), reference - 15);
    }
}

TEST(PracticeStage, CountInClicksOnTheBeatThenTheSongStartsOnTheNextOne)
{
    // 92 BPM at 75 %: 69 beats a minute, 38,348 frames apart.
    const double beat = QV_PracticeStageUnit::beatFramesAt(92, 75);
    EXPECT_NEAR(beat, 44100.0 * 60 / 69, 1e-6);
    // A constant, non-zero song makes its first frame stand out from the silence before it.
    StageRig rig([](uint64_t) { return 0.25f; }, [](uint64_t) { return 0.25f; });
    rig.stage.setClickVolume(0.8f);
    rig.stage.armCountIn(4, beat);
    const auto [l, r] = rig.render(size_t(5 * beat));
    const size_t songStart = size_t(std::llround(4 * beat));
    // Each click starts on its beat, sounds about 25 ms and is silence until the next.
    for (int click = 0; click < 4; ++click) {
        // Rounded from the exact beat each time, so errors do not add up: click 3 is at frame
        // 115043, while three rounded beats of 38348 would give 115044.
        const size_t at = size_t(std::llround(click * beat));
        float peak = 0;
        for (size_t n = at; n < at + QV_PracticeStageUnit::kClickFrames; ++n)
            peak = std::max(peak, std::fabs(l[n]));
        EXPECT_GT(peak, 0.5f) << "click " << click;
        // Click 0 has no frame before it, so its own first frame is checked instead; the click
        // must therefore begin at zero.
        EXPECT_EQ(l[at - (click ? 1 : 0)], 0.0f) << "nothing just before click " << click;
        for (size_t n = at + QV_PracticeStageUnit::kClickFrames; n < size_t(std::llround((click + 1) * beat)); ++n)
            ASSERT_EQ(l[n], 0.0f) << "between clicks " << click << " at " << n;
    }
    EXPECT_EQ(l[songStart - 1], 0.0f);
    EXPECT_EQ(l[songStart], 0.25f) << "the song's first frame lands on the fifth beat";
    // The song starts at frame 153391, which is frame 303 of its 512-frame call, so the stage may
    // pull only the remaining 209 frames in that call.
    EXPECT_EQ(rig.pulled, l.size() - songStart) << "the song moved on only by what was heard of it";
    EXPECT_FALSE(rig.stage.isCountingIn());
}

} // namespace
