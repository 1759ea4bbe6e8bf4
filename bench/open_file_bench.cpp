// How long a user waits for the first sound after opening a song from the file manager or a
// terminal while the player runs: from the start of `quaverly SONG` (which hands the song to the
// running player and ends) to the first audible frame at the sound server's sink. The reference,
// measured in the same run on the same 5-minute MP3, is the wait after a double-click on the
// song's row in the player's own table (first_sound_ms). Both sides are a player that has played
// songs before: the double-click's player runs in this process, the command line's in its own.
//
// Prints first_sound_ms (double-click), open_file_to_first_sound_ms and
// open_file_vs_double_click_ratio; each figure is the median of five rounds. For reference,
// open_file_first_after_launch_ms: the first song opened this way in a player just started.
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "audio/QV_AudioController.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_TrackController.h"
#include "support/audio_fixtures.cpp" // the tests' tone writer (libavcodec), compiled in here
#include "support/sink_sound.h"
#include "support/temp_home.cpp"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using qvbench::Clock;
using qvbench::msSince;
using qvbench::median;
using qvbench::waitMs;

constexpr int kRounds = 5;
const QString kProgram = QStringLiteral(QV_BINARY_DIR "/quaverly");

// The double-click: the player in this process, its folder shown, the row started by the mouse.
std::vector<double> doubleClickRounds(const QString& song, qvbench::SinkRecorder& recorder)
{
    std::vector<double> rounds;
    auto program = std::make_unique<QV_Program>();
    if (!program->build())
        return rounds;
    waitMs(300);
    program->folders()->showFolder(QFileInfo(song).absolutePath());
    program->tracks()->waitForPendingLoad();
    QTableView* table = program->mainWindow()->trackTableView();
    for (int round = 0; round < kRounds; ++round) {
        program->audio()->emptyPlayer();
        waitMs(500); // silence at the sink
        const QRect row = table->visualRect(table->model()->index(0, 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
        const auto start = Clock::now();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
        if (auto heard = recorder.waitForSound(start, 15000))
            rounds.push_back(std::chrono::duration<double, std::milli>(*heard - start).count());
    }
    program->audio()->emptyPlayer();
    return rounds;
}

// Starts the player as a process of its own and waits until it has finished launching.
bool startPlayer(QProcess& player, const QProcessEnvironment& env)
{
    player.setProcessEnvironment(env);
    player.start(kProgram, {});
    QByteArray log;
    const auto launch = Clock::now();
    while (!log.contains("finished launching") && msSince(launch) < 20000) {
        player.waitForReadyRead(50);
        log += player.readAllStandardError();
    }
    return log.contains("finished launching");
}

// `quaverly SONG` from a terminal; the time until the sink hears it (negative if it never does).
double openFromCommandLine(const QString& song, const QProcessEnvironment& env, qvbench::SinkRecorder& recorder)
{
    const auto start = Clock::now();
    QProcess opener;
    opener.setProcessEnvironment(env);
    opener.start(kProgram, {song});
    const auto heard = recorder.waitForSound(start, 15000);
    opener.waitForFinished(5000);
    return heard ? std::chrono::duration<double, std::milli>(*heard - start).count() : -1;
}

// `quaverly SONG` for a song that is not listened for.
void openQuietly(const QString& song, const QProcessEnvironment& env)
{
    QProcess opener;
    opener.setProcessEnvironment(env);
    opener.start(kProgram, {song});
    opener.waitForFinished(5000);
}

struct OpenFileFigures {
    std::vector<double> running;      // a player that runs and has played songs before
    std::vector<double> afterLaunch;  // the first song a freshly started player opens
};

// The command line: a running player (a process of its own, idle), then `quaverly SONG`. Between
// rounds a short silent song takes over, so the sink is silent again and the next round loads
// the song afresh, as the double-click's rounds do after emptying the player. Each fresh player
// also gives one first-after-launch figure, for reference.
OpenFileFigures openFileRounds(const QString& song, const QString& silence, qvbench::SinkRecorder& recorder)
{
    OpenFileFigures figures;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LOGGING_RULES", "quaverly.launch.info=true");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    for (int launch = 0; launch < kRounds; ++launch) {
        QProcess player;
        if (!startPlayer(player, env))
            break;
        waitMs(1000); // the player idle, the sink silent
        const int rounds = launch == 0 ? kRounds : 0; // the running player's rounds, in the first one
        for (int round = -1; round < rounds; ++round) {
            const double ms = openFromCommandLine(song, env, recorder);
            if (ms >= 0)
                (round < 0 ? figures.afterLaunch : figures.running).push_back(ms);
            waitMs(300);
            openQuietly(silence, env);
            waitMs(1000);
        }
        player.terminate();
        player.waitForFinished(10000);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qvtest::TempHome home; // the player processes inherit it
    const QString music = home.home() + "/Music";
    QDir().mkpath(music);
    const QString song = music + "/five-minutes.mp3";
    qvtest::ToneFile tone;
    tone.kind = qvtest::AudioFileKind::Mp3;
    tone.seconds = 300.0;
    tone.frequencies = {440.0, 660.0};
    if (const QString error = qvtest::writeToneFile(song, tone); !error.isEmpty()) {
        fprintf(stderr, "open_file_bench: %s\n", qPrintable(error));
        return 1;
    }
    const QString silence = music + "/silence.wav";
    qvtest::ToneFile quiet;
    quiet.seconds = 0.5;
    quiet.amplitude = 0.0;
    if (const QString error = qvtest::writeToneFile(silence, quiet); !error.isEmpty()) {
        fprintf(stderr, "open_file_bench: %s\n", qPrintable(error));
        return 1;
    }
    qvbench::SinkRecorder recorder;
    if (!recorder.start()) {
        fprintf(stderr, "open_file_bench: parec could not be started\n");
        return 1;
    }
    waitMs(2000); // a fresh stream on an idle null sink may stay silent this long

    const double doubleClick = median(doubleClickRounds(song, recorder));
    const OpenFileFigures figures = openFileRounds(song, silence, recorder);
    const double openFile = median(figures.running);
    const double afterLaunch = median(figures.afterLaunch);
    recorder.stop();
    if (doubleClick <= 0 || openFile <= 0) {
        fprintf(stderr, "open_file_bench: no sound reached the sink\n");
        return 1;
    }
    printf("first_sound_ms: %.1f ms\n", doubleClick);
    printf("open_file_to_first_sound_ms: %.1f ms\n", openFile);
    printf("open_file_vs_double_click_ratio: %.2f (goal <= 1.3)\n", openFile / doubleClick);
    printf("open_file_first_after_launch_ms: %.1f ms (%.2f x the double-click)\n", afterLaunch, afterLaunch / doubleClick);
    return 0;
}
