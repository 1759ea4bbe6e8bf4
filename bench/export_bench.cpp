// How long an export takes against the time the exported audio plays for: a 5-minute MP3 song at
// 75 % (so 400 s of playing) written as FLAC, and a 10-second loop of it at 75 % in each format.
// And whether the window keeps answering: the longest the main thread went without taking a 1 ms
// timer while the song's export ran on its worker.
//
// Prints export_vs_realtime_ratio (the song: export time / playing time, goal <= 0.15),
// export_song_ms, export_loop_ms_FORMAT with export_loop_vs_realtime_ratio_FORMAT, and
// export_window_stall_ms_max.
#include "export/QV_ExportJob.h"
#include "support/audio_fixtures.cpp" // the tests' tone writer (libavcodec), compiled in here
#include "support/sink_sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using qvbench::Clock;
using qvbench::msSince;

constexpr double kRate = 44100.0;

QV_ExportRequest requestFor(const QString& song, QV_ExportFormat format, const QString& target, double seconds)
{
    QV_ExportRequest r;
    r.songPath = song;
    r.startFrame = uint64_t(60 * kRate);
    r.endFrame = seconds > 0 ? r.startFrame + uint64_t(seconds * kRate) : UINT64_MAX;
    if (seconds <= 0)
        r.startFrame = 0;
    r.settings.rate = 0.75;
    r.settings.eqGains[14] = 3.0f; // the equalizer in use, as it often is
    r.format = format;
    r.targetPath = target;
    r.title = "Bench";
    return r;
}

// Runs the export on its worker while the main thread takes a 1 ms timer; the export's time and
// the longest gap between two timer calls.
bool exportOnWorker(const QV_ExportRequest& request, double* ms, double* longestGapMs)
{
    QV_ExportJob job;
    QEventLoop loop;
    QV_ExportOutcome outcome;
    QObject::connect(&job, &QV_ExportJob::finished, &loop, [&](const QV_ExportOutcome& o) {
        outcome = o;
        loop.quit();
    });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    auto last = Clock::now();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(last));
        last = Clock::now();
    });
    const auto start = Clock::now();
    job.start(request);
    tick.start();
    loop.exec();
    *ms = msSince(start);
    *longestGapMs = longest;
    if (outcome.result != QV_ExportOutcome::Written)
        fprintf(stderr, "export_bench: %s\n", qPrintable(outcome.message));
    return outcome.result == QV_ExportOutcome::Written;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString song = dir.filePath("five-minutes.mp3");
    qvtest::ToneFile tone;
    tone.kind = qvtest::AudioFileKind::Mp3;
    tone.seconds = 300.0;
    tone.frequencies = {440.0, 660.0};
    tone.noiseAmplitude = 0.05;
    if (const QString error = qvtest::writeToneFile(song, tone); !error.isEmpty()) {
        fprintf(stderr, "export_bench: %s\n", qPrintable(error));
        return 1;
    }
    const std::atomic<bool> notCancelled{false};
    for (QV_ExportFormat format : QV_ExportFormats::kAll) {
        const QString suffix = QV_ExportFormats::suffix(format);
        const auto start = Clock::now();
        const QV_ExportOutcome o = qvExport(requestFor(song, format, dir.filePath("loop." + suffix), 10.0), [](double) {},
                                            notCancelled);
        const double ms = msSince(start);
        if (o.result != QV_ExportOutcome::Written) {
            fprintf(stderr, "export_bench: %s\n", qPrintable(o.message));
            return 1;
        }
        printf("export_loop_ms_%s: %.0f ms\n", qPrintable(suffix), ms);
        printf("export_loop_vs_realtime_ratio_%s: %.3f (playing time %.0f ms)\n", qPrintable(suffix),
               ms / (10000.0 / 0.75), 10000.0 / 0.75);
    }
    double songMs = 0, stallMs = 0;
    if (!exportOnWorker(requestFor(song, QV_ExportFormat::Flac, dir.filePath("song.flac"), 0), &songMs, &stallMs))
        return 1;
    const double playingMs = 300000.0 / 0.75;
    printf("export_song_ms: %.0f ms (playing time %.0f ms)\n", songMs, playingMs);
    printf("export_vs_realtime_ratio: %.3f (goal <= 0.15)\n", songMs / playingMs);
    printf("export_window_stall_ms_max: %.1f ms\n", stallMs);
    return 0;
}
