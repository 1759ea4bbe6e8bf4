// How long the main window stops running its event loop while a folder of 10,000 tagged MP3 files
// is loaded into the track list, against the time the same scan takes when run on the spot (which
// is how long the window would stand still if the scan blocked it), in the same run.
//
// A 2 ms timer ticks on the main thread from the selection until the list is loaded; the longest
// gap between two ticks is the longest stall. Best of three rounds, after one that warms the
// page cache.
//
// Lines: scan_blocking_10000_ms (the reference), scan_selection_to_list_ms, scan_longest_stall_ms,
// scan_stall_vs_blocking_ratio (goal: well under 0.1), scan_busy_caption (1 when the caption said
// "Scanning…" during the scan).
#include "library/QV_TrackController.h"
#include "library/QV_TrackListBuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 10000;

bool makeSource(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=3:sample_rate=44100", "-ac", "2", "-c:a",
                            "libmp3lame", "-b:a", "128k", "-metadata", "title=Etude", "-metadata",
                            "artist=Practice Ensemble", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

struct Round {
    double selectionToList = 0;
    double longestStall = 0;
    bool busyCaption = false;
};

Round loadOnce(QV_TrackController& tracks, QLabel& caption, const QString& folder)
{
    Round round;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        round.longestStall = std::max(round.longestStall, msSince(sinceTick));
        sinceTick.restart();
    });
    bool loaded = false;
    const auto connection = QObject::connect(&tracks, &QV_TrackController::listLoaded, [&] { loaded = true; });

    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    tracks.scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(folder), folder);
    round.busyCaption = caption.text() == QString::fromUtf8("Scanning\u2026");
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    round.selectionToList = msSince(total);
    // The stall that ends with the load (finishing it on the main thread) counts too.
    round.longestStall = std::max(round.longestStall, msSince(sinceTick));
    ticker.stop();
    QObject::disconnect(connection);
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Scan";
    QDir().mkpath(folder);
    const QString source = dir.path() + "/tone.mp3";
    if (!makeSource(source)) {
        std::fprintf(stderr, "ffmpeg could not write an MP3 file\n");
        return 1;
    }
    for (int i = 0; i < kFiles; ++i)
        QFile::copy(source, folder + QString("/%1 Etude.mp3").arg(i, 4, 10, QLatin1Char('0')));
    const QString empty = dir.path() + "/Empty";
    QDir().mkpath(empty);

    QV_TrackController tracks;
    QTableView table;
    QLabel caption;
    tracks.setTrackTableView(&table);
    tracks.setTrackCountField(&caption);
    tracks.setup();
    table.resize(600, 400);
    table.show();

    QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder)); // warm the page cache
    double blocking = 1e18;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        const QList<QV_Track> records = QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder));
        blocking = std::min(blocking, msSince(t));
        if (records.size() != kFiles) {
            std::fprintf(stderr, "the scan found %lld files, not %d\n", qlonglong(records.size()), kFiles);
            return 1;
        }
    }

    Round best{1e18, 1e18, true};
    for (int run = 0; run < 3; ++run) {
        // Start from an empty list each time, so every round replaces 10,000 rows.
        tracks.scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(empty), empty);
        tracks.waitForPendingLoad();
        const Round round = loadOnce(tracks, caption, folder);
        best.selectionToList = std::min(best.selectionToList, round.selectionToList);
        best.longestStall = std::min(best.longestStall, round.longestStall);
        best.busyCaption = best.busyCaption && round.busyCaption;
    }
    if (tracks.trackCount() != quint64(kFiles)) {
        std::fprintf(stderr, "the track list shows %llu rows, not %d\n", tracks.trackCount(), kFiles);
        return 1;
    }

    std::printf("scan_blocking_10000_ms: %.1f ms (the scan run on the spot: the stall a blocking load had)\n", blocking);
    std::printf("scan_selection_to_list_ms: %.1f ms\n", best.selectionToList);
    std::printf("scan_longest_stall_ms: %.1f ms\n", best.longestStall);
    std::printf("scan_stall_vs_blocking_ratio: %.3f (goal: well under 0.1)\n", best.longestStall / blocking);
    std::printf("scan_busy_caption: %d\n", best.busyCaption ? 1 : 0);
    return 0;
}
