// The "Hear" switch of the transport area: the part chosen is what the chain plays, it is kept
// for the song in Loops.plist beside its loops, and it comes back when the song loads after a
// start again, while a Loops.plist written without it reads as before.
#include "platform/plist/QV_PropertyList.h"
#include "practice/editor/QV_HeardPartSwitch.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"
#include "support/tone_analysis.h"

#include <QComboBox>

namespace {

// The test song holds one tone per side, so the level of each tone in each rendered channel shows
// which side is being played. A practice harness opened on the home folder stands for one run of
// the program, and a second one on the same folder for a start again. What passes between them is
// Loops.plist, which the tests also read and write directly while no harness is open, or after an
// explicit save.
constexpr double kLeftHz = 440, kRightHz = 660;

struct Rendered {
    std::vector<float> left, right;
};

// Pulls in blocks of at most 512 frames, as an output would: 44100 frames are 86 full blocks and a
// last one of 68.
Rendered render(size_t frames)
{
    Rendered out{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t done = 0; done < frames; done += 512) {
        const uint32_t n = uint32_t(std::min<size_t>(512, frames - done));
        qvtest::offlineOutput()->pull(n, out.left.data() + done, out.right.data() + done);
    }
    return out;
}

// How loud a tone of `hz` is in the last half of what was rendered (past the stretcher's start).
double level(const std::vector<float>& samples, double hz)
{
    // For 44100 rendered frames this measures the last 22050.
    const size_t half = samples.size() / 2;
    return qvtest::toneAmplitude(samples.data() + half, half, 44100, hz);
}

// Each test gets a fresh fixture, so its folders start empty. They are members and the harnesses
// are locals of the test body, so the folders outlast every harness.
class HeardPartSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::ToneFile tone;
        tone.seconds = 3;
        tone.frequencies = {kLeftHz, kRightHz};
        ASSERT_EQ(qvtest::writeToneFile(songPath(), tone), QString());
    }
    QString songPath() const { return songs.filePath("sides.wav"); }
    QString loopsPath() const { return home.programFolder() + "/" + QVLoopsFileName; }
    // A file that cannot be read counts as an empty dictionary.
    QVariantMap loopsFile() const { return QV_PropertyList::readDictionary(loopsPath()).value_or(QVariantMap()); }

    qvtest::TempHome home;
    QTemporaryDir songs;
};

TEST_F(HeardPartSwitch, TheChosenPartIsHeardKeptWithTheLoopsAndBackAfterAStartAgain)
{
    QString fingerprint;
    {
        qvtest::PracticeHarness harness(home.programFolder());
        QV_HeardPartSwitch hear(harness.practice);
        hear.show();
        ASSERT_EQ(harness.load(qvtest::practiceTrack(songPath())), QVStatus::noErr);
        fingerprint = harness.practice->fingerprint();
        ASSERT_FALSE(fingerprint.isEmpty());
        // Frames 22050 to 66150 are 0.5 s to 1.5 s at 44.1 kHz. The loop is saved only to give the
        // file an entry for this song, then cleared before anything is rendered.
        ASSERT_TRUE(harness.practice->setLoopFrames(22050, 66150));
        ASSERT_EQ(harness.practice->saveCurrentLoop(), 0);
        harness.controller->clearLoop();
        harness.controller->setIsRunning(true);

        // The baseline: with the whole mix the right channel holds only the right tone, so the
        // left tone heard there later must come from the switch.
        const Rendered whole = render(44100);
        EXPECT_GT(level(whole.right, kRightHz), 0.3);
        EXPECT_LT(level(whole.right, kLeftHz), 0.01);

        hear.choices()->setFocus();
        QTest::keyClick(hear.choices(), Qt::Key_Down); // "Left only", as a user steps to it
        EXPECT_EQ(harness.practice->heardPart(), QV_PartMode::leftOnly);
        const Rendered left = render(44100);
        EXPECT_GT(level(left.right, kLeftHz), 0.3) << "the left side plays on the right too";
        EXPECT_LT(level(left.right, kRightHz), 0.01);
        EXPECT_LT(level(left.left, kRightHz), 0.01);
    }
    // Read after the harness has gone out of scope: the choice must be on disk by then without the
    // test asking for a save.
    const QVariantMap file = loopsFile();
    EXPECT_EQ(file.value(QVHeardPartsKey).toMap().value(fingerprint).toString(), "leftOnly");
    EXPECT_EQ(file.value(fingerprint).toList().size(), 1) << "beside the song's loops";

    qvtest::PracticeHarness again(home.programFolder());
    // Made before the song loads, so its text has to follow the part that the load brings back.
    QV_HeardPartSwitch hear(again.practice);
    ASSERT_EQ(again.load(qvtest::practiceTrack(songPath())), QVStatus::noErr);
    EXPECT_EQ(again.practice->heardPart(), QV_PartMode::leftOnly);
    EXPECT_EQ(hear.choices()->currentText(), "Left only");
    again.controller->setIsRunning(true);
    const Rendered recalled = render(44100);
    EXPECT_LT(level(recalled.right, kRightHz), 0.01) << "applied as the song loads";

    // Back to the whole mix: the song's entry goes, nothing else of the file changes.
    hear.choices()->setFocus();
    QTest::keyClick(hear.choices(), Qt::Key_Up);
    EXPECT_EQ(again.practice->heardPart(), QV_PartMode::off);
    // This harness is still open, so the write is forced before the file is read.
    ASSERT_TRUE(again.practice->loopStore().file().saveNow());
    // The song was the only one with a part, so the whole key goes rather than staying as an empty
    // dictionary.
    EXPECT_FALSE(loopsFile().contains(QVHeardPartsKey));
}

TEST_F(HeardPartSwitch, AFileWithoutHeardPartsOrWithAnUnknownOneReadsAsBefore)
{
    QString fingerprint;
    {
        // This run only learns the song's fingerprint, the key for the files written below. It is
        // closed before they are written, so it cannot save over them.
        qvtest::PracticeHarness harness(home.programFolder());
        ASSERT_EQ(harness.load(qvtest::practiceTrack(songPath())), QVStatus::noErr);
        fingerprint = harness.practice->fingerprint();
    }
    const QVariantMap loop{{"name", "Verse"}, {"start", 0.5}, {"end", 1.5}, {"leadIn", 0.0}, {"gap", 0.0}};
    const QVariantMap older{{fingerprint, QVariantList{loop}}};
    ASSERT_TRUE(QV_PropertyList::writeFile(older, loopsPath()));
    {
        qvtest::PracticeHarness harness(home.programFolder());
        ASSERT_EQ(harness.load(qvtest::practiceTrack(songPath())), QVStatus::noErr);
        EXPECT_EQ(harness.practice->heardPart(), QV_PartMode::off);
        ASSERT_EQ(harness.practice->savedLoops().size(), 1);
        EXPECT_EQ(harness.practice->savedLoops().first().name, "Verse");
    }
    QVariantMap newer = older;
    // The same loops plus a part name that is not known here, to show that it neither stops the
    // loops from loading nor gets lost.
    newer.insert(QVHeardPartsKey, QVariantMap{{fingerprint, "choirFocus"}});
    ASSERT_TRUE(QV_PropertyList::writeFile(newer, loopsPath()));
    {
        qvtest::PracticeHarness harness(home.programFolder());
        ASSERT_EQ(harness.load(qvtest::practiceTrack(songPath())), QVStatus::noErr);
        EXPECT_EQ(harness.practice->heardPart(), QV_PartMode::off) << "a part this program does not know: the whole mix";
        EXPECT_EQ(harness.practice->savedLoops().size(), 1);
    }
    // Falling back to the whole mix must not be saved as a choice, since that would remove this
    // entry.
    EXPECT_EQ(loopsFile().value(QVHeardPartsKey).toMap().value(fingerprint).toString(), "choirFocus")
        << "kept for the program that wrote it";
}

} // namespace
