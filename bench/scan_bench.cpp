// Scanning a folder of 2,000 tagged audio files (MP3, AAC, FLAC, Vorbis) into track records, on
// every core against one core, and against `ffprobe -show_format` run file by file over the same
// files, in the same run.
//
// The ffprobe loop starts a process per file (about 30 ms each), so it is timed over every 8th
// file and scaled to the 2,000; the line says so.
//
// Lines: scan_2000_ms, scan_1thread_ms, scan_parallel_speedup, ffprobe_2000_ms,
// scan_speedup_vs_ffprobe (goal >= 10), scan_keeps_order (1 when the records come in name order).
#include "library/QV_TrackListBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 2000;
constexpr int kProbeEvery = 8;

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

bool makeSource(const QString& path, const Kind& kind)
{
    QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3:sample_rate=44100",
                        "-ac", "2"};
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

double bestScanMs(const QUrl& folder, int threads, QList<QV_Track>* records)
{
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        *records = QV_TrackListBuilder::recordsForFolder(folder, threads);
        best = std::min(best, msSince(t));
    }
    return best;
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
    return 0;
}
