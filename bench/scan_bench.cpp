// Scanning a folder of 2,000 tagged audio files (MP3, AAC, FLAC, Vorbis) into track records, on
// every core against one core, and against `ffprobe -show_format` run file by file over the same
// files, in the same run.
//
// The ffprobe loop starts a process per file (about 30 ms each), so it is timed over every 8th
// file and scaled to the 2,000; the line says so.
//
// Lines: scan_2000_ms, scan_1thread_ms, scan_parallel_speedup, ffprobe_2000_ms,
// scan_speedup_vs_ffprobe (goal >= 10), scan_keeps_order (1 when the records come in name order).
//
// Then a folder of streams whose header states no length (MP3 without a Xing/Info frame, at a
// constant and at a variable rate, and raw ADTS), which the scan must estimate from their first
// frames. The fair reference is the same probe done in this process, file after file (open, read
// the stream info, close: what the ffprobe tool does without its start-up), divided by the threads
// the scan uses. Lines: scan_estimate_ms, probe_serial_ms, scan_estimate_1thread_ms, scan_threads, scan_estimates_length (1
// when every record has a length), scan_vs_ideal_ratio (goal <= 1.3), and scan_cpu_vs_probe_cpu_ratio
// (the CPU time of both, which other load on the machine leaves alone).
#include "library/QV_TrackListBuilder.h"
#include "platform/threads/QV_BackgroundPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 2000;
constexpr int kProbeEvery = 8;
constexpr int kEstimateFiles = 600;

struct Kind {
    const char* suffix;
    QStringList codec;
};
const Kind kKinds[] = {
    {".mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
    {".m4a", {"-c:a", "aac", "-b:a", "128k"}},
    {".flac", {"-c:a", "flac"}},
    {".ogg", {"-c:a", "libvorbis", "-q:a", "3"}},
};

// Streams whose header gives no length.
const Kind kBareKinds[] = {
    {".mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"}},
    {".mp3", {"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"}},
    {".aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}},
};

bool makeSource(const QString& path, const Kind& kind, int seconds = 3)
{
    QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                        QString("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds), "-ac", "2"};
    args << kind.codec << "-metadata" << "title=Etude" << "-metadata" << "artist=Practice Ensemble"
         << "-metadata" << "album=Daily Exercises" << path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of every thread of this process so far, in milliseconds.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The best wall time of three scans; *cpuMs gets the least CPU time one took.
double bestScanMs(const QUrl& folder, int threads, QList<QV_Track>* records, double* cpuMs = nullptr)
{
    double best = 1e18, leastCpu = 1e18;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        const double cpuBefore = processCpuMs();
        t.start();
        *records = QV_TrackListBuilder::recordsForFolder(folder, threads);
        best = std::min(best, msSince(t));
        leastCpu = std::min(leastCpu, processCpuMs() - cpuBefore);
    }
    if (cpuMs)
        *cpuMs = leastCpu;
    return best;
}

// The in-process probe of one file as the ffprobe tool makes it: open, read the stream info, close.
bool probeSerially(const QStringList& paths)
{
    bool all = true;
    for (const QString& path : paths) {
        AVFormatContext* context = nullptr;
        const QByteArray native = QFile::encodeName(path);
        if (avformat_open_input(&context, native.constData(), nullptr, nullptr) < 0) {
            all = false;
            continue;
        }
        all = avformat_find_stream_info(context, nullptr) >= 0 && context->duration > 0 && all;
        avformat_close_input(&context);
    }
    return all;
}

// The scan of streams that need the length estimate against the ideal parallel probe.
int benchEstimates(const QString& root)
{
    const QString sources = root + "/bare-sources";
    const QString folder = root + "/Estimate";
    QDir().mkpath(sources);
    QDir().mkpath(folder);
    QStringList sourcePaths;
    for (int k = 0; k < 3; ++k) {
        const QString path = sources + QString("/tone%1%2").arg(k).arg(kBareKinds[k].suffix);
        if (!makeSource(path, kBareKinds[k], 60)) {
            std::fprintf(stderr, "ffmpeg could not write a %s stream\n", kBareKinds[k].suffix);
            return 1;
        }
        sourcePaths << path;
    }
    QStringList paths;
    for (int i = 0; i < kEstimateFiles; ++i) {
        const QString path = folder + QString("/%1 Scale").arg(i, 4, 10, QLatin1Char('0')) + kBareKinds[i % 3].suffix;
        QFile::copy(sourcePaths[i % 3], path);
        paths << path;
    }
    const QUrl url = QUrl::fromLocalFile(folder);
    QList<QV_Track> records;
    bestScanMs(url, 0, &records); // warm the page cache
    double scanCpuMs = 0;
    const double scanMs = bestScanMs(url, 0, &records, &scanCpuMs);
    bool estimated = records.size() == kEstimateFiles;
    for (const QV_Track& record : records)
        estimated = estimated && record->durationSeconds() > 50.0f && record->durationSeconds() < 70.0f;

    const double oneThreadMs = bestScanMs(url, 1, &records);

    double serialMs = 1e18, serialCpuMs = 1e18;
    bool probed = true;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        const double cpuBefore = processCpuMs();
        t.start();
        probed = probeSerially(paths) && probed;
        serialMs = std::min(serialMs, msSince(t));
        serialCpuMs = std::min(serialCpuMs, processCpuMs() - cpuBefore);
    }
    // The scan runs on as many threads as the background pool has, the caller's among them.
    const int threads = qvBackgroundPool()->maxThreadCount();
    std::printf("scan_estimate_ms: %.1f ms (%d streams without a stated length)\n", scanMs, kEstimateFiles);
    std::printf("probe_serial_ms: %.1f ms (open and stream info in this process, one file after another%s)\n",
                serialMs, probed ? "" : "; some files gave no length");
    std::printf("scan_estimate_1thread_ms: %.1f ms\n", oneThreadMs);
    std::printf("scan_threads: %d\n", threads);
    std::printf("scan_estimates_length: %d\n", estimated ? 1 : 0);
    std::printf("scan_vs_ideal_ratio: %.2f (goal <= 1.3)\n", scanMs / (serialMs / threads));
    // The work itself, which the machine's other load does not change.
    std::printf("scan_cpu_vs_probe_cpu_ratio: %.2f (%.1f ms of CPU against %.1f ms)\n", scanCpuMs / serialCpuMs,
                scanCpuMs, serialCpuMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString sources = dir.path() + "/sources";
    const QString folder = dir.path() + "/Scan";
    QDir().mkpath(sources);
    QDir().mkpath(folder);
    QStringList names;
    for (const Kind& kind : kKinds) {
        if (!makeSource(sources + "/tone" + kind.suffix, kind)) {
            std::fprintf(stderr, "ffmpeg could not write a %s file\n", kind.suffix);
            return 1;
        }
    }
    for (int i = 0; i < kFiles; ++i) {
        const Kind& kind = kKinds[i % 4];
        const QString name = QString("%1 Etude%2").arg(i, 4, 10, QLatin1Char('0')).arg(kind.suffix);
        QFile::copy(sources + "/tone" + kind.suffix, folder + "/" + name);
        names << name;
    }
    const QUrl url = QUrl::fromLocalFile(folder);

    QList<QV_Track> records;
    bestScanMs(url, 0, &records); // warm the page cache
    const double allCores = bestScanMs(url, 0, &records);
    bool ordered = records.size() == kFiles;
    for (int i = 0; ordered && i < kFiles; ++i)
        ordered = records[i]->fileURL()->fileName() == names[i] && records[i]->title() == "Etude" &&
                  records[i]->order() == i + 1;
    const double oneCore = bestScanMs(url, 1, &records);

    QElapsedTimer t;
    t.start();
    int probed = 0;
    for (int i = 0; i < kFiles; i += kProbeEvery) {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "quiet", "-show_format", folder + "/" + names[i]});
        ffprobe.waitForFinished(60000);
        ffprobe.readAllStandardOutput();
        ++probed;
    }
    const double ffprobeMs = msSince(t) * double(kFiles) / double(probed);

    std::printf("scan_2000_ms: %.1f ms (%d threads)\n", allCores, QThread::idealThreadCount());
    std::printf("scan_1thread_ms: %.1f ms\n", oneCore);
    std::printf("scan_parallel_speedup: %.2f\n", oneCore / allCores);
    std::printf("ffprobe_2000_ms: %.0f ms (ffprobe -show_format per file, timed on %d files and scaled)\n",
                ffprobeMs, probed);
    std::printf("scan_speedup_vs_ffprobe: %.1f (goal >= 10)\n", ffprobeMs / allCores);
    std::printf("scan_keeps_order: %d\n", ordered ? 1 : 0);
    return benchEstimates(dir.path());
}
