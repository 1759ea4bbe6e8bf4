#pragma once
// Analyses the song that has just loaded, off the main thread, once per song: the cached
// analysis when there is a good one, else a fresh one on a thread of its own at low priority,
// written to the cache. finished() comes on the main thread. The samples are borrowed: the
// caller keeps them until finished() or cancel() (the next load calls it first). A cancelled
// analysis stops within a frame of its work, writes nothing and reports nothing.
#include "practice/analysis/QV_AnalysisCache.h"
#include "practice/analysis/QV_AnalysisInput.h"
#include "practice/analysis/QV_SongAnalysis.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class QV_SongAnalysisRunner : public QObject {
    Q_OBJECT
public:
    explicit QV_SongAnalysisRunner(const QString& cacheFolder, QObject* parent = nullptr);
    ~QV_SongAnalysisRunner() override;

    // Main thread: the analysis of the song `songKey` (its fingerprint) whose samples `input`
    // borrows. A run still going is cancelled first.
    void analyse(const QString& songKey, const QV_AnalysisInput& input);
    // Main thread: stops the analysis under way, if any; returns when nothing reads the samples
    // any more (another song is loading, the program quits).
    void cancel();

signals:
    // `fromCache` says whether it was read rather than worked out; `message` is the cache's
    // complaint, if any (a broken file set aside, a folder that could not be written).
    void finished(const QString& songKey, const QV_SongAnalysis& analysis, bool fromCache, const QString& message);

private:
    QV_AnalysisCache _cache;
    std::thread _worker;
    std::atomic<bool> _stop{false};
};
