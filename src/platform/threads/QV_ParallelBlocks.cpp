#include "platform/threads/QV_ParallelBlocks.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace QV_ParallelBlocks {

namespace {

// What the caller and its helpers share; it lives on the caller's stack, which waits until every
// helper that started has left it.
struct Shared {
    qsizetype count;
    qsizetype blockSize;
    const Work& work;
    std::atomic<qsizetype> nextBlock{0};
    std::mutex mutex;
    std::condition_variable helperLeft;
    int helpersInside = 0;

    void takeBlocks()
    {
        for (;;) {
            const qsizetype begin = nextBlock.fetch_add(1, std::memory_order_relaxed) * blockSize;
            if (begin >= count)
                return;
            work(begin, std::min(count, begin + blockSize));
        }
    }
};

} // namespace

void run(qsizetype count, qsizetype blockSize, QThreadPool* pool, int helpers, const Work& work)
{
    if (count <= 0)
        return;
    blockSize = std::max<qsizetype>(1, blockSize);
    const qsizetype blocks = (count + blockSize - 1) / blockSize;
    Shared shared{count, blockSize, work, {}, {}, {}, 0};
    const int wanted = pool ? int(std::min<qsizetype>(helpers, blocks - 1)) : 0;
    for (int i = 0; i < wanted; ++i) {
        {
            std::lock_guard lock(shared.mutex);
            ++shared.helpersInside;
        }
        const bool started = pool->tryStart([&shared] {
            shared.takeBlocks();
            std::lock_guard lock(shared.mutex);
            --shared.helpersInside;
            shared.helperLeft.notify_all();
        });
        if (!started) { // no idle thread now: the caller and the helpers already going do the rest
            std::lock_guard lock(shared.mutex);
            --shared.helpersInside;
            break;
        }
    }
    shared.takeBlocks();
    std::unique_lock lock(shared.mutex);
    shared.helperLeft.wait(lock, [&shared] { return shared.helpersInside == 0; });
}

void run(qsizetype count, qsizetype blockSize, QThreadPool* pool, const Work& work)
{
    run(count, blockSize, pool, pool ? pool->maxThreadCount() : 0, work);
}

} // namespace QV_ParallelBlocks
