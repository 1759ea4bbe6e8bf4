// Songs opened from outside the running program: the command line of the first start, the
// command line of a later start (handed to the first player over its socket), and the options
// that only print.
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/player_process.h"
#include "support/sink_recorder.h"
#include "support/temp_home.h"
#include "support/tone_analysis.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

using qvtest::PlayerProcess;

constexpr double kRate = 44100;

// The frequency heard in the last `seconds` of a recording (0 when silent).
double frequencyAtEnd(const std::vector<float>& recorded, double seconds)
{
    const size_t count = size_t(seconds * kRate);
    if (recorded.size() < count)
        return 0;
    const float* tail = recorded.data() + recorded.size() - count;
    return qvtest::rmsLevel(tail, count) < 0.05 ? 0 : qvtest::estimateFrequency(tail, count, kRate);
}

// Whether some stretch of `seconds` in the recording holds the tone.
bool heardSomewhere(const std::vector<float>& recorded, double frequency, double seconds)
{
    const size_t window = size_t(seconds * kRate);
    for (size_t at = 0; at + window <= recorded.size(); at += window / 2) {
        const float* w = recorded.data() + at;
        if (qvtest::rmsLevel(w, window) > 0.05 && std::abs(qvtest::estimateFrequency(w, window, kRate) - frequency) < 5)
            return true;
    }
    return false;
}

} // namespace

TEST(OpenSongsProcess, OptionsThatOnlyPrintAndOnesItDoesNotKnow)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char* printed;  // on standard output
        const char* message;  // on standard error
    } cases[] = {
        {{"--version"}, 0, "Quaverly " QV_PROJECT_VERSION, ""},
        {{"-v"}, 0, "Quaverly ", ""},
        {{"--help"}, 0, "--version", ""},
        {{"--no-such-option"}, 2, "", "no-such-option"},
    };
    qvtest::TempHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM"); // --help and --version need no window system at all
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (c.exitCode != 0)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(PlayerProcess::buildProgram(), c.arguments);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_TRUE(program.readAllStandardOutput().contains(c.printed));
        EXPECT_TRUE(program.readAllStandardError().contains(c.message));
    }
}

TEST(OpenSongsProcess, AFileOnTheCommandLinePlaysAndALaterStartHandsItsFileToTheRunningPlayer)
{
    qvtest::TempHome home;
    // A folder under none of the user's folders, with a link to it, as a file manager may pass.
    const QString music = QFileInfo(home.home()).canonicalFilePath() + "/Downloads/lesson";
    ASSERT_TRUE(QDir().mkpath(music));
    qvtest::ToneFile low, high;
    low.seconds = high.seconds = 20;
    low.frequencies = {440};
    high.frequencies = {660};
    ASSERT_EQ(qvtest::writeToneFile(music + "/a low.wav", low), "");
    ASSERT_EQ(qvtest::writeToneFile(music + "/b high.wav", high), "");
    ASSERT_TRUE(QFile::link(music, home.home() + "/lesson-link"));
    // A third song whose name is not UTF-8 (Latin-1 "caf\xe9.wav", from an older system's disk).
    const QByteArray latin1 = QFile::encodeName(music) + "/caf\xe9.wav";
    ASSERT_EQ(qvtest::writeToneFile(music + "/c.wav", low), "");
    ASSERT_EQ(std::rename(QFile::encodeName(music + "/c.wav").constData(), latin1.constData()), 0);
    struct RemoveLatin1 { // the home's clean-up cannot name it
        QByteArray path;
        ~RemoveLatin1() { std::remove(path.constData()); }
    } removeLatin1{latin1};

    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    qvtest::waitFor([] { return false; }, 2000);

    // The second song of the folder, named through the link: that very song plays.
    PlayerProcess first(PlayerProcess::buildProgram(), home, {home.home() + "/lesson-link/b high.wav"});
    ASSERT_TRUE(first.waitForLog("opened " + music + "/b high.wav")) << first.log().toStdString();
    qvtest::waitFor([] { return false; }, 1500);

    // A later start with a file: address ends at once; the running player plays its song.
    PlayerProcess second(PlayerProcess::buildProgram(), home,
                         {QUrl::fromLocalFile(music + "/a low.wav").toString()});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_FALSE(second.log().contains("finished launching")) << "no second player was built";
    ASSERT_TRUE(first.waitForLog("opened " + music + "/a low.wav")) << first.log().toStdString() << second.log().toStdString();
    EXPECT_TRUE(first.waitForLog("main window brought forward")) << first.log().toStdString();
    qvtest::waitFor([] { return false; }, 1500);
    const std::vector<float> recorded = recorder.stop();

    EXPECT_TRUE(heardSomewhere(recorded, 660, 0.25)) << "the first start's song was heard";
    EXPECT_NEAR(frequencyAtEnd(recorded, 0.5), 440, 5) << "the later start's song plays now";

    // A path relative to the caller's folder, with "." and "..", and an address with escapes
    // reach the running player the same way.
    const struct {
        QString folder, argument, song;
    } laterStarts[] = {{music + "/..", "./lesson/../lesson/b high.wav", music + "/b high.wav"},
                       {home.home(), QUrl::fromLocalFile(music + "/a low.wav").toString(QUrl::FullyEncoded),
                        music + "/a low.wav"}};
    for (const auto& later : laterStarts) {
        SCOPED_TRACE(later.argument.toStdString());
        QProcess start;
        start.setWorkingDirectory(later.folder);
        start.start(PlayerProcess::buildProgram(), {later.argument});
        ASSERT_TRUE(start.waitForFinished(10000));
        EXPECT_EQ(start.exitCode(), 0);
        const int opened = first.log().count(("opened " + later.song).toUtf8());
        EXPECT_TRUE(qvtest::waitFor([&] {
            first.waitForLog("\n", 50);
            return first.log().count(("opened " + later.song).toUtf8()) > opened;
        }, 10000)) << first.log().toStdString();
    }

    // A relative name that is not UTF-8, as the shell passes its bytes.
    QProcess start;
    start.setWorkingDirectory(music);
    start.start("/bin/sh", {"-c", "exec \"$0\" \"$(printf 'caf\\351.wav')\"", PlayerProcess::buildProgram()});
    ASSERT_TRUE(start.waitForFinished(10000));
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    EXPECT_TRUE(first.waitForLog("opened " + music + "/caf\ufffd.wav")) << first.log().toStdString();

    // The song's folder became one of the user's folders.
    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit());
    const QVariantList folders =
        QV_PropertyList::readArray(home.programFolder() + "/" + QVFoldersFileName).value_or(QVariantList());
    EXPECT_TRUE(folders.contains(music)) << QV_PropertyList::toXml(folders)->toStdString();
}
