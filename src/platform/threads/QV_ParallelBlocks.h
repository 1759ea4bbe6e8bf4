#pragma once
// Work split into blocks that the calling thread runs itself, with help from idle threads of a
// pool where there are any. The caller never waits for a task still queued: a helper either starts
// at once on a free thread or is not asked at all. So a call made from a thread of the very same
// pool (a folder scan running on the global pool fanning out over it) cannot exhaust the pool and
// hang, even on a machine with one core.
#include <QtGlobal>

#include <functional>

class QThreadPool;

namespace QV_ParallelBlocks {

using Work = std::function<void(qsizetype begin, qsizetype end)>;

// Runs work(begin, end) for consecutive blocks of at most blockSize covering [0, count), each
// block once, and returns when all have run. At most `helpers` threads of `pool` help the caller.
void run(qsizetype count, qsizetype blockSize, QThreadPool* pool, int helpers, const Work& work);

// As above with as many helpers as the pool has threads.
void run(qsizetype count, qsizetype blockSize, QThreadPool* pool, const Work& work);

} // namespace QV_ParallelBlocks
