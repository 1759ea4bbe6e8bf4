#pragma once
// Analyses the song that has just loaded, off the main thread, once per song: the cached
// analysis when there is a good one, else a fresh one on a thread of its own at low priority,
// written to the cache. finished() comes on the main thread. The samples are borrowed: the
// caller keeps them until finished() or waitUntilDone() (the next load calls it first).
#include "practice/analysis/QV_AnalysisCache.h"
#include "practice/analysis/QV_AnalysisInput.h"
#include "practice/analysis/QV_SongAnalysis.h"

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

class QV_SongAnalysisRunner : public QObject {
    Q_OBJECT
public:
    explicit QV_SongAnalysisRunner(const QString& cacheFolder, QObject* parent = nullptr);
    ~QV_SongAnalysisRunner() override;

    // Main thread: the analysis of the song `songKey` (its fingerprint) whose samples `input`
    // borrows. A run still going is waited for first.
    void analyse(const QString& songKey, const QV_AnalysisInput& input);
    // Main thread: returns when no analysis reads the samples any more.
    void waitUntilDone();

signals:
    // `fromCache` says whether it was read rather than worked out; `message` is the cache's
    // complaint, if any (a broken file set aside, a folder that could not be written).
    void finished(const QString& songKey, const QV_SongAnalysis& analysis, bool fromCache, const QString& message);

private:
    QV_AnalysisCache _cache;
    std::thread _worker;
};
