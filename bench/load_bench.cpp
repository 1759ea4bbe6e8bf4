// Loading a five-minute song into the sample store against the same reader's serial decode in
// this process, and against the ideal parallel time (that serial time divided by the threads the
// load used), both timed in this run; for reference also against FFmpeg's own command-line decode
// of the same file to the same format (float, 44,100 Hz, stereo), which includes its start-up;
// and the memory a loaded song costs against 8 bytes per stereo frame.
//
// Prints `name: value unit` lines: load_<format>_vs_ideal_ratio (ours with every thread the loader
// uses over the serial decode divided by those threads) and load_<format>_vs_serial_ratio,
// load_<format>_cpu_vs_serial_cpu_ratio (the CPU time of both, which other load on the machine
// leaves alone), load_threads; load_<format>[_48k]_vs_ffmpeg_ratio, load_<format>_2threads_vs_ffmpeg_ratio and
// load_<format>_serial_vs_ffmpeg_ratio; song_memory_vs_ideal_ratio. Times are medians of five
// runs after an untimed one; the machine's other load weighs on the many-thread figures.
#include "audio/engine/QV_SampleLoader.h"
#include "audio/engine/QV_SampleStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSeconds = 300;
constexpr int kRuns = 5;

struct Encoding {
    const char* name;
    const char* suffix;
    QStringList codecArgs;
};

const Encoding kEncodings[] = {
    {"mp3", ".mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
    {"aac", ".m4a", {"-c:a", "aac", "-b:a", "192k"}},
    {"flac", ".flac", {"-c:a", "flac"}},
    {"wav", ".wav", {"-c:a", "pcm_s16le"}},
};

bool runFFmpeg(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A stand-in for music: a chord over pink noise, so the encoders have real work to do.
QString makeSource(const QString& dir, int rate)
{
    const QString path = dir + QString("/source_%1.wav").arg(rate);
    const QString r = QString::number(rate);
    const QString d = QString::number(kSeconds);
    const QString graph =
        QString("anoisesrc=d=%1:c=pink:r=%2:a=0.15[n];sine=f=220:r=%2:d=%1[a];sine=f=277.2:r=%2:d=%1[b];"
                "sine=f=329.6:r=%2:d=%1[c];[n][a][b][c]amix=inputs=4,aformat=channel_layouts=stereo")
            .arg(d, r);
    return runFFmpeg({"-f", "lavfi", "-i", graph, "-c:a", "pcm_s16le", path}) ? path : QString();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The scheduler remembers the cores other processes kept busy for a while after they end, and
// places new threads by that memory. A pause lets it fade, as it has when a user opens a song.
void letTheCoresSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

double timeFFmpegDecode(const QString& file)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!runFFmpeg({"-i", file, "-f", "f32le", "-ar", "44100", "-ac", "2", "/dev/null"}))
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    letTheCoresSettle();
    return median(times);
}

// CPU time of every thread of this process so far, in milliseconds (threads that ended count too).
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The median wall time of kRuns loads; *cpuMs gets the median CPU time they took.
double timeOurLoad(QV_SampleStore& store, const QString& file, int threads, QV_LoadReport* report,
                   double* cpuMs = nullptr)
{
    qvSetLoaderThreadCount(threads);
    std::vector<double> times, cpu;
    for (int i = -1; i < kRuns; ++i) { // the first, untimed, leaves the file and the threads warm
        qvReleaseStore(store);
        bool replaced = false;
        QElapsedTimer timer;
        const double cpuBefore = processCpuMs();
        timer.start();
        const QV_Status status = qvLoadFileIntoStore(store, file, &replaced);
        if (i >= 0) {
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(processCpuMs() - cpuBefore);
        }
        *report = qvLastLoadReport();
        if (status != QVStatus::noErr) {
            std::fprintf(stderr, "load of %s failed: %d\n", qPrintable(file), int(status));
            return -1;
        }
    }
    if (cpuMs)
        *cpuMs = median(cpu);
    return median(times);
}

uint64_t statusField(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toULongLong() * 1024;
    return 0;
}

// The machine's load average over the last minute, from /proc/loadavg.
double machineLoadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').first().toDouble();
}

void resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void printRatio(const std::string& name, double ours, double reference, const QV_LoadReport& report)
{
    if (ours < 0 || reference <= 0) {
        std::printf("%s: n/a (failed)\n", name.c_str());
        return;
    }
    std::printf("%s: %.3f x (ours %.1f ms in %d segments%s, ffmpeg %.1f ms)\n", name.c_str(), ours / reference, ours,
                std::max(report.segments, 1), report.fellBack ? ", fell back to serial" : "", reference);
    std::fflush(stdout);
}

// Ours against the serial in-process decode divided by the threads ours used; and the CPU time
// both took, which the machine's other load does not change: what the parallel load costs beyond
// the serial decode's work (seeks, pre-rolls, join checks).
void printIdealRatio(const std::string& format, double ours, double serial, const QV_LoadReport& report,
                     double oursCpu, double serialCpu)
{
    if (ours < 0 || serial <= 0) {
        std::printf("load_%s_vs_ideal_ratio: n/a (failed)\n", format.c_str());
        return;
    }
    const int used = std::max(report.threads, 1);
    const double ideal = serial / used;
    std::printf("load_%s_vs_ideal_ratio: %.3f x (ours %.1f ms on %d threads in %d segments%s, serial %.1f ms, "
                "ideal %.1f ms)\n",
                format.c_str(), ours / ideal, ours, used, std::max(report.segments, 1),
                report.fellBack ? ", fell back to serial" : "", serial, ideal);
    std::printf("load_%s_vs_serial_ratio: %.3f x\n", format.c_str(), ours / serial);
    if (serialCpu > 0)
        std::printf("load_%s_cpu_vs_serial_cpu_ratio: %.3f x (%.1f ms of CPU against %.1f ms)\n", format.c_str(),
                    oursCpu / serialCpu, oursCpu, serialCpu);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        std::printf("load_bench: ffmpeg not found, nothing measured\n");
        return 1;
    }
    QTemporaryDir dir;
    QV_SampleStore store;
    const int threads = qvLoaderThreadCount();

    for (int rate : {44100, 48000}) {
        const QString source = makeSource(dir.path(), rate);
        if (source.isEmpty()) {
            std::printf("load_bench: could not make the %d Hz source\n", rate);
            return 1;
        }
        // Encode every format at once: the machine has the cores.
        std::vector<std::unique_ptr<QProcess>> encoders;
        std::vector<QString> files;
        for (const Encoding& e : kEncodings) {
            const QString file = dir.path() + QString("/song_%1%2").arg(rate).arg(e.suffix);
            files.push_back(file);
            auto process = std::make_unique<QProcess>();
            process->start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y", "-i", source} + e.codecArgs +
                                         QStringList{file});
            encoders.push_back(std::move(process));
        }
        for (auto& p : encoders)
            p->waitForFinished(120000);
        letTheCoresSettle();

        for (size_t i = 0; i < files.size(); ++i) {
            const std::string format = kEncodings[i].name;
            const std::string rateTag = rate == 48000 ? "_48k" : "";
            // Our loads first, the ffmpeg processes after them: a load right after those ran
            // came out slower, the parallel one more than the serial one.
            QV_LoadReport report;
            double oursCpu = 0;
            const double ours = timeOurLoad(store, files[i], 0, &report, &oursCpu);
            QV_LoadReport serialReport, twoReport;
            double serialCpu = 0;
            const double serial = rate == 44100 ? timeOurLoad(store, files[i], 1, &serialReport, &serialCpu) : 0;
            const double two = rate == 44100 ? timeOurLoad(store, files[i], 2, &twoReport) : 0;
            const double reference = timeFFmpegDecode(files[i]);
            printRatio("load_" + format + rateTag + "_vs_ffmpeg_ratio", ours, reference, report);
            if (rate == 44100) {
                printIdealRatio(format, ours, serial, report, oursCpu, serialCpu);
                printRatio("load_" + format + "_2threads_vs_ffmpeg_ratio", two, reference, twoReport);
                printRatio("load_" + format + "_serial_vs_ffmpeg_ratio", serial, reference, serialReport);
            }
        }

        if (rate == 44100) {
            // Memory: the peak while loading the MP3 with every thread, over 8 bytes per frame.
            qvSetLoaderThreadCount(0);
            qvReleaseStore(store);
            resetPeakMemory();
            const uint64_t before = statusField("VmRSS:");
            bool replaced = false;
            qvLoadFileIntoStore(store, files[0], &replaced);
            const uint64_t peak = statusField("VmHWM:");
            const double ideal = 8.0 * double(store.totalFrames.load());
            if (ideal > 0 && peak > before)
                std::printf("song_memory_vs_ideal_ratio: %.3f x (peak %.1f MB over the %.1f MB of samples)\n",
                            double(peak - before) / ideal, double(peak - before) / 1e6, ideal / 1e6);
            else
                std::printf("song_memory_vs_ideal_ratio: n/a\n");
            std::fflush(stdout);
        }
    }
    // The decode's helper threads run at a lower priority than other programs: on a busy machine
    // they get a small share of the cores, which the many-thread figures show.
    std::printf("load_threads: %d cores (machine load average %.1f over %u cores)\n", threads, machineLoadAverage(),
                std::thread::hardware_concurrency());
    qvReleaseStore(store);
    return 0;
}
