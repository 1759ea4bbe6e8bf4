#pragma once
// One export: the song decoded afresh from its file, the chosen part rendered as the player
// sounds (QV_OfflineRender), encoded into the chosen format, on a thread of its own so the
// window keeps answering.
//
// The file appears whole or not at all: the export writes a hidden temporary file in the target
// folder, flushes it to the disk and only then renames it to the name the user chose (replacing
// a file of that name, which the save dialog has asked about). A cancel or a failure removes the
// temporary file and leaves whatever was there before untouched.
#include "export/QV_ExportFormat.h"
#include "export/QV_OfflineRender.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct QV_ExportRequest {
    QString songPath;         // the song's file
    uint64_t startFrame = 0;  // the part to render, in frames at 44.1 kHz
    uint64_t endFrame = UINT64_MAX; // past the song's end means to its end
    // A loop's part may be played more than once, the seams crossfaded as in playback, after the
    // loop's lead-in (played once); 1 and 0 export the part as it is.
    int repeats = 1;
    uint64_t leadInFrames = 0;
    QV_RenderSettings settings;
    QV_ExportFormat format = QV_ExportFormat::Wav;
    QString targetPath;       // the file to write
    QString title;            // the song's title, artist and album for the new file's tags
    QString artist;
    QString album;
};

struct QV_ExportOutcome {
    enum Result { Written, Cancelled, Failed };
    Result result = Failed;
    QString message; // for Failed: what the user reads
};

// The title the exported file carries: the song's with the speed and, when shifted, the pitch,
// "Song (75 %, +200 cents)".
QString qvExportTitle(const QString& title, double rate, double cents);

// The whole export, there and then, on the calling thread. `progress` is told 0 to 1.
QV_ExportOutcome qvExport(const QV_ExportRequest& request, const std::function<void(double)>& progress,
                          const std::atomic<bool>& cancelled);

class QV_ExportJob : public QObject {
    Q_OBJECT
public:
    explicit QV_ExportJob(QObject* parent = nullptr);
    ~QV_ExportJob() override; // cancels a running export and waits for its thread

    // Starts the export on its own thread; false while one runs.
    bool start(const QV_ExportRequest& request);
    // Asks a running export to stop; finished() follows with Cancelled (or Written, when it had
    // just completed).
    void cancel() { _cancelled.store(true, std::memory_order_relaxed); }
    bool isRunning() const { return _running; }

signals:
    // Main thread: how far the export is, in thousandths.
    void progressed(int permille);
    // Main thread: the export has ended; its thread is done.
    void finished(const QV_ExportOutcome& outcome);

private:
    void join();

    std::thread _thread;
    std::atomic<bool> _cancelled{false};
    std::atomic<int> _permille{-1};
    bool _running = false;
};

Q_DECLARE_METATYPE(QV_ExportOutcome)
