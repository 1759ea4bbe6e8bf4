// A song that loads is analysed once its decode is done: the analysis comes to the practice
// controller, is kept in the program folder under the song's fingerprint, and after a start
// again comes from there; the transport area's line says what it found, the tempo at the speed
// playing and the key as the pitch shift moves it.
#include "practice/analysis/QV_AnalysisCache.h"
#include "practice/editor/QV_SongAnalysisLabel.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

TEST(SongAnalysisOnLoad, TheLoadedSongIsAnalysedAndTheAnalysisKept)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString path = songs.filePath("tone.flac");
    qvtest::ToneFile tone;
    tone.kind = qvtest::AudioFileKind::Flac;
    tone.seconds = 12.0; // a pure tone: one spectral peak a window, enough windows to judge
    tone.frequencies = {440.0 * std::pow(2.0, 14.0 / 1200)}; // 14 cents sharp
    ASSERT_EQ(qvtest::writeToneFile(path, tone), QString());
    QString fingerprint;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start ? "after a start again" : "first load");
        qvtest::PracticeHarness harness(home.programFolder());
        QV_SongAnalysisLabel label(harness.practice, harness.controller);
        ASSERT_EQ(harness.load(qvtest::practiceTrack(path)), QVStatus::noErr);
        ASSERT_TRUE(qvtest::eventually([&] { return harness.practice->songAnalysis() != nullptr; }, 20000));
        const QV_SongAnalysis* analysis = harness.practice->songAnalysis();
        EXPECT_FALSE(analysis->tempoFound) << "a steady tone has no tempo";
        ASSERT_TRUE(analysis->tuningFound);
        EXPECT_NEAR(analysis->tuningCents, 14, 2);
        EXPECT_TRUE(label.text().startsWith("no tempo found")) << label.text().toStdString();
        EXPECT_TRUE(label.text().endsWith("+14 cents from A440")) << label.text().toStdString();
        fingerprint = harness.practice->fingerprint();
        EXPECT_TRUE(QFile::exists(home.programFolder() + "/Analysis/" + fingerprint + ".json"));
    }
}

// A program folder that could not be had at start: the song is analysed all the same and its
// analysis kept nowhere, least of all in an "Analysis" folder at the root of the file system.
TEST(SongAnalysisOnLoad, WithoutAProgramFolderTheAnalysisIsKeptNowhere)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString path = songs.filePath("tone.wav");
    ASSERT_EQ(qvtest::writeTone(path, 2.0), QString());
    const bool rootHadOne = QFileInfo::exists("/Analysis");
    qvtest::PracticeHarness harness(QString{});
    QSignalSpy told(harness.practice, &QV_PracticeController::analysisMessage);
    ASSERT_EQ(harness.load(qvtest::practiceTrack(path)), QVStatus::noErr);
    ASSERT_TRUE(qvtest::eventually([&] { return harness.practice->songAnalysis() != nullptr; }, 20000));
    const QString strayCache = "/Analysis/" + harness.practice->fingerprint() + ".json";
    EXPECT_FALSE(QFile::exists(strayCache));
    QFile::remove(strayCache);
    if (!rootHadOne)
        QDir().rmdir("/Analysis");
    EXPECT_EQ(told.count(), 0) << "nothing to tell the user here: the settings line says the folder cannot be had";
}

TEST(SongAnalysisOnLoad, ASongTooShortToHaveABeatSaysNoTempoFound)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString path = songs.filePath("blip.wav");
    ASSERT_EQ(qvtest::writeTone(path, 0.1), QString());
    qvtest::PracticeHarness harness(home.programFolder());
    QV_SongAnalysisLabel label(harness.practice, harness.controller);
    ASSERT_EQ(harness.load(qvtest::practiceTrack(path)), QVStatus::noErr);
    ASSERT_TRUE(qvtest::eventually([&] { return harness.practice->songAnalysis() != nullptr; }, 20000));
    EXPECT_FALSE(harness.practice->songAnalysis()->tempoFound);
    EXPECT_TRUE(label.text().startsWith("no tempo found")) << label.text().toStdString();
}

TEST(SongAnalysisOnLoad, TheLineShowsTheTempoAtTheSpeedAndTheKeyAtThePitch)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString path = songs.filePath("tone.flac");
    ASSERT_EQ(qvtest::writeTone(path, 3.0, qvtest::AudioFileKind::Flac), QString());
    const QString fingerprint = qvtest::analysedFingerprint(home.programFolder(), path);
    // What an analysis of a song of 92 BPM in A minor, 14 cents sharp, left in the cache.
    QV_SongAnalysis known;
    known.tempoFound = true;
    known.beatsPerMinute = 92.2;
    known.beatSeconds = {0.5, 1.152, 1.804};
    known.keyFound = true;
    known.keyTonic = 9;
    known.keyIsMinor = true;
    known.tuningFound = true;
    known.tuningCents = 14;
    ASSERT_TRUE(QV_AnalysisCache(home.programFolder() + "/Analysis").write(fingerprint, known));

    qvtest::PracticeHarness harness(home.programFolder());
    QV_SongAnalysisLabel label(harness.practice, harness.controller);
    ASSERT_EQ(harness.load(qvtest::practiceTrack(path)), QVStatus::noErr);
    ASSERT_TRUE(qvtest::eventually([&] { return harness.practice->songAnalysis() != nullptr; }, 20000));
    const struct {
        float speedPercent, pitchCents;
        const char* line;
    } cases[] = {
        {100, 0, "92 BPM  ·  A minor  ·  +14 cents from A440"},
        {75, 0, "92 BPM → 69 at 75 %  ·  A minor  ·  +14 cents from A440"},
        {75, 200, "92 BPM → 69 at 75 %  ·  B minor  ·  +14 cents from A440"},
        {120, -300, "92 BPM → 111 at 120 %  ·  F♯ minor  ·  +14 cents from A440"},
    };
    for (const auto& c : cases) {
        harness.controller->setPlaybackSpeedPct(c.speedPercent);
        harness.controller->setPlaybackPitch(c.pitchCents);
        EXPECT_EQ(label.text(), QString::fromUtf8(c.line)) << c.speedPercent << " % " << c.pitchCents << " cents";
    }
}

} // namespace
