// Playback through the sound server as a user hears it, recorded from the null sink's monitor:
// dropouts in 40 s at 75 % (idle machine, then every core busy), the largest gap over 20 changes
// of the default sink, how long sound takes to come back after the server is restarted, and the
// CPU that playing costs (our process plus the server) against mpv playing the same song through
// the same server with the same stretcher settings.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_ThreadPriority.h"
#include "support/core_load.h"
#include "support/dropouts.h"
#include "support/private_sound_server.h"
#include "support/sink_recorder.h"
#include "support/store_signals.h"
#include "support/timed_sink_recorder.h"
#include "support/tone_analysis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
constexpr double kRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;
constexpr double kTone = 440.0;

QV_AudioEngine& engine() { return QV_AudioEngine::shared(); }

// Replacing the song also rewinds the engine to frame 0, so a figure never starts from where the
// previous one stopped. Playback itself is left to the caller.
void fillStore(double seconds, const std::function<float(double)>& signal)
{
    qvtest::fillStoreWith(engine().store(), seconds, signal);
    engine().setCurrentFrame(0);
}

// Waits by running the event loop, so events and timers of the main thread are still handled
// during a measurement. The 2 ms sleep keeps the loop from spinning: its own cost counts in
// ownCpuSeconds().
void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}


// The 36 s song lasts 36 / 0.75 = 48 s at this rate, so the 40 s of listening end before the song
// does and its end cannot pass for a dropout.
size_t dropoutsIn40sAt75(bool underLoad)
{
    fillStore(36, [](double t) { return 0.5f * float(std::sin(2 * M_PI * kTone * t)); });
    engine().setPlaybackRate(0.75f);
    qvtest::SinkRecorder recorder("a");
    recorder.start();
    idle(2000);
    {
        // The load lives only in this block: it starts before playback and ends after playback has
        // been stopped. Without load the pointer is null and nothing is started.
        std::unique_ptr<qvtest::CoreLoad> load(underLoad ? new qvtest::CoreLoad : nullptr);
        engine().setIsRunning(true);
        idle(40000);
        engine().setIsRunning(false);
    }
    // Gives the last audio still on its way time to reach the recorder before it is stopped.
    idle(300);
    const size_t found = qvtest::findDropouts(recorder.stop(), kRate, kTone, 0.5).size();
    // The engine is shared by all figures, so the normal rate has to be put back for the next one.
    engine().setPlaybackRate(1.0f);
    return found;
}

constexpr double kSweepStart = 200.0, kSweepRate = 200.0;

// Plays a rising tone, whose pitch tells the position in the song, and looks for jumps in that
// position on each sink. The switches take 20 x 200 ms = 4 s, with 1 s before and after, so about
// 6 s of the 12 s song are used.
double sinkSwitchGapMsMax()
{
    fillStore(12, qvtest::risingTone(kSweepStart, kSweepRate));
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    idle(500);
    qvtest::SinkRecorder a("a"), b("b");
    a.start();
    b.start();
    idle(2000);
    engine().setIsRunning(true);
    idle(1000);
    for (int i = 0; i < 20; ++i) {
        // Playback starts on "a", so even rounds go to "b" and odd ones back: each call is a real
        // change, and the twentieth leaves "a" as the default again.
        QV_AudioHardware::shared().setDefaultOutputDevice(i % 2 == 0 ? "b" : "a");
        idle(200);
    }
    idle(1000);
    engine().setIsRunning(false);
    idle(300);
    const double onA = qvtest::largestSweepJump(a.stop(), kRate, kSweepStart, kSweepRate);
    const double onB = qvtest::largestSweepJump(b.stop(), kRate, kSweepStart, kSweepRate);
    // A jump can have either sign, so the sizes are compared, then turned from seconds into
    // milliseconds.
    return 1000.0 * std::max(std::abs(onA), std::abs(onB));
}

// User plus system time the process has used so far, or 0 if its stat file cannot be read. Callers
// take the difference of two readings.
double cpuSecondsOfProcess(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The process name stands in parentheses and may itself hold spaces or a ")", so the line is
    // cut after the last ")". What follows begins with field 3, which puts field 14 at index 11.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// RUSAGE_SELF adds up all threads of the process, so the engine's audio threads are counted along
// with this one.
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Returns 0 when the pid file cannot be opened. There is no /proc/0, so the server's share then
// reads as 0.
pid_t serverPid()
{
    QFile file(qEnvironmentVariable("PULSE_RUNTIME_PATH") + QStringLiteral("/pid"));
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
}

// CPU seconds per second of wall time: 1.0 is one core fully busy, and several threads together
// can exceed it.
struct Cpu {
    double process = 0;
    double server = 0;
};

// The first second of playing is left out, so start-up costs stay out of the figure. For example,
// 1.2 s of CPU over 20 s gives 0.06, printed as 6.0 %.
Cpu ourPlayingCpu(float rate, float cents, double seconds)
{
    engine().setPlaybackRate(rate);
    engine().setPlaybackPitch(cents);
    engine().setCurrentFrame(0);
    engine().setIsRunning(true);
    idle(1000);
    const pid_t server = serverPid();
    const double ours = ownCpuSeconds(), theirs = cpuSecondsOfProcess(server);
    idle(int(seconds * 1000));
    Cpu cpu{(ownCpuSeconds() - ours) / seconds, (cpuSecondsOfProcess(server) - theirs) / seconds};
    engine().setIsRunning(false);
    engine().setPlaybackRate(1.0f);
    engine().setPlaybackPitch(0.0f);
    return cpu;
}

// Measures mpv the same way as ourPlayingCpu(), with the same one-second lead. If mpv does not
// start, both shares are 0.
Cpu mpvPlayingCpu(const QString& song, float rate, float cents, double seconds)
{
    QProcess mpv;
    QStringList filter{QStringLiteral("rubberband=engine=finer:channels=apart:formant=shifted:pitch=speed")};
    // Cents become a frequency ratio: 200 cents give 2^(200/1200) = 1.122462. Without a pitch
    // change the option is left out.
    if (cents != 0.0f)
        filter[0] += QStringLiteral(":pitch-scale=%1").arg(std::pow(2.0, cents / 1200.0), 0, 'f', 6);
    mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--no-video"), QStringLiteral("--really-quiet"),
                                      QStringLiteral("--ao=pulse"), QStringLiteral("--speed=%1").arg(rate),
                                      QStringLiteral("--af=") + filter[0], song});
    if (!mpv.waitForStarted(5000))
        return {};
    idle(1000);
    const pid_t server = serverPid();
    const double theirs = cpuSecondsOfProcess(mpv.processId()), serverBefore = cpuSecondsOfProcess(server);
    idle(int(seconds * 1000));
    Cpu cpu{(cpuSecondsOfProcess(mpv.processId()) - theirs) / seconds, (cpuSecondsOfProcess(server) - serverBefore) / seconds};
    mpv.kill();
    mpv.waitForFinished(3000);
    return cpu;
}

// Writes the store's song as a float WAV for mpv.
QString writeStoreAsWav(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("song.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QV_SampleStore& store = engine().store();
    const uint32_t frames = uint32_t(store.totalFrames.load());
    // Two channels of 4-byte floats make 8 bytes a frame.
    const uint32_t dataBytes = frames * 8;
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    u32(36 + dataBytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(3); // IEEE float
    u16(2);
    u32(44100);
    u32(44100 * 8);
    u16(8);
    u16(32);
    file.write("data");
    u32(dataBytes);
    std::vector<float> interleaved(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = store.channelBuffers[0][i];
        interleaved[2 * i + 1] = store.channelBuffers[1][i];
    }
    file.write(reinterpret_cast<const char*>(interleaved.data()), qint64(interleaved.size() * sizeof(float)));
    // The file is closed when it goes out of scope here, so its contents are written out before
    // mpv opens the path.
    return path;
}

void printCpuComparison(const char* name, const Cpu& ours, const Cpu& mpv)
{
    // The server's share counts on both sides: 6 % + 2 % against 8 % + 2 % prints 0.80. If mpv
    // used nothing, as when it did not start, the ratio prints as 0.00.
    const double us = ours.process + ours.server, them = mpv.process + mpv.server;
    std::printf("%s: %.2f (ours %.1f %% + server %.1f %% against mpv %.1f %% + server %.1f %%; goal <= 1.0)\n", name,
                them > 0 ? us / them : 0.0, 100 * ours.process, 100 * ours.server, 100 * mpv.process, 100 * mpv.server);
}

// A server of our own, killed while a song plays and started again. The time runs from the
// moment the new server lets clients in (its own start-up is not the program's doing) to the
// first sound recorded from its sink, by a recorder attached before that moment, so a sound that
// comes back at once is seen coming back.
double soundBackAfterServerRestartMs()
{
    // The chain is built again once the private server is up. Any step that fails ends the figure
    // with -1.
    qvtest::PrivateSoundServer server;
    if (!server.start() || engine().buildAudioChain() != QVStatus::noErr)
        return -1;
    fillStore(20, qvtest::steadyTone(kTone));
    engine().setIsRunning(true);
    idle(1500);
    server.kill();
    // Waits up to 3 s for the engine to notice the loss. The state is checked again after a
    // further second, because a restart means nothing unless the engine is still waiting.
    for (int waited = 0; waited < 3000 && !engine().isWaitingForSoundServer(); waited += 10)
        idle(10);
    idle(1000);
    if (!engine().isWaitingForSoundServer() || !server.start(/*admitClients=*/false))
        return -1;
    qvtest::TimedSinkRecorder recorder("a", server.address());
    if (!recorder.start())
        return -1;
    idle(300);
    // Taken just before clients are let in, so the admission itself counts in the result.
    const double admitted = qvtest::steadySeconds();
    server.admitClients();
    // Sound that takes longer than these 4 s to return is reported as -1.
    idle(4000);
    engine().setIsRunning(false);
    recorder.stop();
    const std::vector<float>& recorded = recorder.samples();
    const auto span = qvtest::soundingSpan(recorded.data(), recorded.size(), 0.1f);
    return span.first < span.last ? 1000.0 * (recorder.secondsOf(span.first) - admitted) : -1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QV_ComponentRegistry::shared().registerDefaultComponents();
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    if (engine().buildAudioChain() != QVStatus::noErr) {
        std::printf("playback_bench: n/a (no sound server)\n");
        return 0;
    }
    // Figure names on the command line run only those figures.
    const QStringList only = app.arguments().mid(1);
    // With no arguments every figure runs; otherwise a name has to match in full.
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    if (wanted("dropouts_40s_speed75"))
        std::printf("dropouts_40s_speed75: %zu (a 440 Hz tone recorded from the sink; goal 0)\n", dropoutsIn40sAt75(false));
    // Output to a pipe or file is buffered, so without the flush a finished figure would stay
    // unseen while the next long one runs.
    std::fflush(stdout);
    if (wanted("dropouts_40s_speed75_under_load"))
        std::printf("dropouts_40s_speed75_under_load: %zu (every core busy meanwhile; goal 0)\n", dropoutsIn40sAt75(true));
    std::fflush(stdout);
    if (wanted("sink_switch_gap_ms_max"))
        std::printf("sink_switch_gap_ms_max: %.1f ms (20 changes of the default sink 200 ms apart, both sinks recorded; goal <= 50)\n",
                    sinkSwitchGapMsMax());
    std::fflush(stdout);

    // Either name runs both comparisons, since they share one song and its WAV copy.
    if (wanted("playing_cpu_vs_mpv_speed75") || wanted("playing_cpu_vs_mpv_pitch200")) {
        QTemporaryDir dir;
        fillStore(60, [](double t) {
            return float(0.2 * std::sin(2 * M_PI * (220 + 3 * std::sin(2 * M_PI * 5 * t)) * t) + 0.1 * std::sin(2 * M_PI * 330 * t) +
                         0.05 * std::sin(2 * M_PI * 1760 * t));
        });
        const QString song = writeStoreAsWav(dir);
        constexpr double kSeconds = 20;
        // C++ does not fix which of the two measurements runs first, but they never overlap: each
        // stops its player before it returns.
        printCpuComparison("playing_cpu_vs_mpv_speed75", ourPlayingCpu(0.75f, 0.0f, kSeconds), mpvPlayingCpu(song, 0.75f, 0.0f, kSeconds));
        printCpuComparison("playing_cpu_vs_mpv_pitch200", ourPlayingCpu(1.0f, 200.0f, kSeconds), mpvPlayingCpu(song, 1.0f, 200.0f, kSeconds));
        std::fflush(stdout);
    }

    if (wanted("sound_back_after_server_restart_ms"))
        std::printf("sound_back_after_server_restart_ms: %.0f ms (from the restarted server letting clients in to the song "
                    "recorded again from its sink; -1: no sound came back; goal <= 2000)\n",
                    soundBackAfterServerRestartMs());
    return 0;
}
