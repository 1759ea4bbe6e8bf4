// What the running player costs the machine: the program started as a user starts it, its main
// window shown on a virtual X server (Xvfb), a 3-minute song playing through the sound server
// and then paused, each for 30 s. Measured from outside, over every thread of the process: CPU
// time (utime + stime) and wakeups (voluntary and involuntary context switches). The reference,
// measured in the same run the same way, is mpv playing and pausing the same file in a window
// of its own on the same X server.
//
// Prints: playing_cpu_percent_window_shown, paused_cpu_percent_window_shown,
// idle_wakeups_per_s_paused, playing_wakeups_per_s, the X server's share while ours plays,
// the same figures for mpv and the ratios against it, and the paused wakeups of each of our
// threads, playing and paused (paused_wakeups_per_s_thread_<name>), so a busy thread can be found.
#include "support/audio_fixtures.cpp" // the tests' tone writer (libavcodec), compiled in here
#include "support/demo_library.cpp"
#include "support/private_session_bus.cpp"
#include "support/temp_home.cpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

constexpr int kMeasureSeconds = 30;
constexpr int kSettleMs = 3000;

struct Sample {
    double cpuSeconds = 0;
    std::map<QString, quint64> switchesByThread; // "name/tid" -> context switches
    quint64 switches() const
    {
        quint64 sum = 0;
        for (const auto& [_, n] : switchesByThread)
            sum += n;
        return sum;
    }
};

double cpuSecondsOf(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name (which may hold spaces) start after the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toULongLong() + fields[12].toULongLong()) / double(sysconf(_SC_CLK_TCK));
}

Sample sampleOf(qint64 pid)
{
    Sample s;
    s.cpuSeconds = cpuSecondsOf(pid);
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + tid + "/comm"), status(tasks + "/" + tid + "/status");
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed() + "/" + tid;
        quint64 n = 0;
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("voluntary_ctxt_switches") || l.startsWith("nonvoluntary_ctxt_switches"))
                n += l.mid(l.indexOf(':') + 1).trimmed().toULongLong();
        s.switchesByThread[name] = n;
    }
    return s;
}

struct Figures {
    double cpuPercent = 0, wakeupsPerSecond = 0, xServerCpuPercent = 0;
    std::map<QString, double> wakeupsByThread;
};

Figures measure(qint64 pid, qint64 xServer)
{
    QTest::qWait(kSettleMs);
    const Sample a = sampleOf(pid);
    const double xa = cpuSecondsOf(xServer);
    QThread::sleep(kMeasureSeconds); // this process sleeps, so it adds nothing to the figures
    const Sample b = sampleOf(pid);
    const double xb = cpuSecondsOf(xServer);
    Figures f;
    f.cpuPercent = 100.0 * (b.cpuSeconds - a.cpuSeconds) / kMeasureSeconds;
    f.xServerCpuPercent = 100.0 * (xb - xa) / kMeasureSeconds;
    f.wakeupsPerSecond = double(b.switches() - a.switches()) / kMeasureSeconds;
    for (const auto& [name, n] : b.switchesByThread) {
        const auto before = a.switchesByThread.find(name);
        const quint64 start = before == a.switchesByThread.end() ? 0 : before->second;
        f.wakeupsByThread[name.section('/', 0, 0)] += double(n - start) / kMeasureSeconds;
    }
    return f;
}

bool startXvfb(QProcess& xvfb, QString& display)
{
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted(5000))
        return false;
    QByteArray out;
    while (!out.contains('\n') && xvfb.waitForReadyRead(10000))
        out += xvfb.readAllStandardOutput();
    display = ":" + QString::fromLatin1(out).trimmed();
    return display.size() > 1;
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

QString playerProperty(const QString& bus, const QString& property)
{
    return qvtest::runGdbus(bus, {"call", "--session", "--dest", "org.mpris.MediaPlayer2.quaverly", "--object-path",
                                  "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Get",
                                  "org.mpris.MediaPlayer2.Player", property})
        .output;
}

bool playerCommand(const QString& bus, const QString& method)
{
    return qvtest::runGdbus(bus, {"call", "--session", "--dest", "org.mpris.MediaPlayer2.quaverly", "--object-path",
                                  "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player." + method})
               .exitCode == 0;
}

bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

bool mpvCommand(const QString& socketPath, const QByteArray& json)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(3000))
        return false;
    socket.write(json + "\n");
    socket.waitForBytesWritten(3000);
    socket.waitForReadyRead(3000);
    return true;
}

void print(const char* name, double value, const char* unit = "")
{
    std::printf("%s: %.2f%s%s\n", name, value, *unit ? " " : "", unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + "/../quaverly";
    qvtest::TempHome home;
    QString failure = qvtest::writeDemoLibrary(
        home.home(), {{"song.mp3", "Practice Song", "Anna Example", "Etudes", 180.0, 440, qvtest::AudioFileKind::Mp3}});
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "cannot write the song: %s\n", qPrintable(failure));
        return 1;
    }
    QProcess xvfb;
    QString display;
    if (!startXvfb(xvfb, display)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qvtest::PrivateSessionBus bus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    int status = 0;

    // Ours: started, its first playlist restored, played from the desktop's media controls.
    QProcess player;
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(program, {});
    const bool up = player.waitForStarted(5000) &&
                    waitFor([&] { return playerProperty(bus.address(), "CanPlay").contains("true"); }) &&
                    playerCommand(bus.address(), "Play") &&
                    waitFor([&] { return playerProperty(bus.address(), "PlaybackStatus").contains("Playing"); });
    Figures playing, paused;
    if (up) {
        playing = measure(player.processId(), xvfb.processId());
        playerCommand(bus.address(), "Pause");
        waitFor([&] { return playerProperty(bus.address(), "PlaybackStatus").contains("Paused"); });
        paused = measure(player.processId(), xvfb.processId());
    } else {
        std::fprintf(stderr, "the player did not start playing\n");
        status = 1;
    }
    stop(player);

    // mpv, the same file, in a window on the same X server.
    const QString socketPath = home.home() + "/mpv.sock";
    QProcess mpv;
    mpv.setProcessEnvironment(env);
    mpv.start("mpv", {"--force-window=yes", "--no-terminal", "--input-ipc-server=" + socketPath,
                      home.home() + "/Music/song.mp3"});
    Figures mpvPlaying, mpvPaused;
    const bool mpvUp = mpv.waitForStarted(5000) && waitFor([&] { return QFile::exists(socketPath); });
    if (mpvUp) {
        mpvPlaying = measure(mpv.processId(), xvfb.processId());
        mpvCommand(socketPath, R"({"command": ["set_property", "pause", true]})");
        mpvPaused = measure(mpv.processId(), xvfb.processId());
    }
    stop(mpv);
    stop(xvfb);

    print("playing_cpu_percent_window_shown", playing.cpuPercent, "%");
    print("paused_cpu_percent_window_shown", paused.cpuPercent, "%");
    print("idle_wakeups_per_s_paused", paused.wakeupsPerSecond);
    print("playing_wakeups_per_s", playing.wakeupsPerSecond);
    print("xserver_cpu_percent_while_playing", playing.xServerCpuPercent, "%");
    print("xserver_cpu_percent_while_paused", paused.xServerCpuPercent, "%");
    for (const auto& [state, figures] : {std::pair{"playing", &playing}, std::pair{"paused", &paused}})
        for (const auto& [name, perSecond] : figures->wakeupsByThread)
            if (perSecond >= 0.05)
                std::printf("%s_wakeups_per_s_thread_%s: %.2f\n", state, qPrintable(QString(name).replace(' ', '_')),
                            perSecond);
    if (mpvUp) {
        print("mpv_playing_cpu_percent_window_shown", mpvPlaying.cpuPercent, "%");
        print("mpv_paused_cpu_percent_window_shown", mpvPaused.cpuPercent, "%");
        print("mpv_idle_wakeups_per_s_paused", mpvPaused.wakeupsPerSecond);
        print("xserver_cpu_percent_while_mpv_plays", mpvPlaying.xServerCpuPercent, "%");
        print("playing_cpu_vs_mpv_ratio", playing.cpuPercent / std::max(mpvPlaying.cpuPercent, 0.01));
        print("idle_wakeups_paused_vs_mpv_ratio", paused.wakeupsPerSecond / std::max(mpvPaused.wakeupsPerSecond, 0.01));
    } else {
        std::fprintf(stderr, "mpv did not start: no reference\n");
    }
    return status;
}
