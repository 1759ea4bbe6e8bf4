/*
 * Serves a song's analysis from the cache when it can, and otherwise works it out on a worker
 * thread and stores it. Both paths end in a queued call on this object's thread, so finished()
 * comes after analyse() has returned, and the cache is used on that thread alone. The worker
 * shares _stop with the runner, which is why each new run and the destructor go through cancel()
 * first.
 */
#include "practice/analysis/QV_SongAnalysisRunner.h"

#include "practice/analysis/QV_SongAnalyzer.h"

#include <QMetaObject>
#include <QPointer>

#include <sys/resource.h>

QV_SongAnalysisRunner::QV_SongAnalysisRunner(const QString& cacheFolder, QObject* parent)
    : QObject(parent), _cache(cacheFolder)
{
    qRegisterMetaType<QV_SongAnalysis>("QV_SongAnalysis");
}

QV_SongAnalysisRunner::~QV_SongAnalysisRunner() { cancel(); }

void QV_SongAnalysisRunner::cancel()
{
    _stop.store(true, std::memory_order_relaxed);
    if (_worker.joinable())
        _worker.join();
    // Lowered after the join: a worker still running would otherwise miss the request and carry
    // on.
    _stop.store(false, std::memory_order_relaxed);
}

void QV_SongAnalysisRunner::analyse(const QString& songKey, const QV_AnalysisInput& input)
{
    cancel();
    if (std::optional<QV_SongAnalysis> cached = _cache.read(songKey)) {
        QMetaObject::invokeMethod(this, [this, songKey, analysis = *cached] { emit finished(songKey, analysis, true, QString()); },
                                  Qt::QueuedConnection);
        return;
    }
    // Taken before the write below, since a complaint from the read takes precedence over one from
    // the write.
    const QString readMessage = _cache.lastMessage();
    QPointer<QV_SongAnalysisRunner> self(this);
    QV_AnalysisInput stoppable = input;
    stoppable.stop = &_stop;
    _worker = std::thread([this, self, songKey, input = stoppable, readMessage] {
        // Below the player's own threads: the song plays on while it is analysed. Threads the
        // analysis starts inherit this.
        setpriority(PRIO_PROCESS, 0, 10);
        const QV_SongAnalysis analysis = analyseSong(input);
        if (input.stopped())
            return; // nothing of a cancelled run is kept or told
        QMetaObject::invokeMethod(this, [self, songKey, analysis, readMessage] {
            if (!self)
                return;
            QString message = readMessage;
            if (!self->_cache.write(songKey, analysis) && message.isEmpty())
                message = self->_cache.lastMessage();
            emit self->finished(songKey, analysis, false, message);
        }, Qt::QueuedConnection);
    });
}
