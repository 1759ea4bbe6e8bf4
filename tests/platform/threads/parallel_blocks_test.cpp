// Blocks of work run by the caller with help from idle pool threads: every block exactly once,
// and a call from inside a pool that has no idle thread (one core, or every thread busy) still
// finishes, since nothing ever waits for a task queued behind the caller.
#include "platform/threads/QV_ParallelBlocks.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Runs the blocks and returns how often each index was visited.
std::vector<int> visits(qsizetype count, qsizetype blockSize, QThreadPool* pool, int helpers)
{
    std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
    QV_ParallelBlocks::run(count, blockSize, pool, helpers, [&](qsizetype begin, qsizetype end) {
        EXPECT_LE(end - begin, blockSize);
        for (qsizetype i = begin; i < end; ++i)
            seen[size_t(i)].fetch_add(1);
    });
    std::vector<int> result;
    for (const auto& s : seen)
        result.push_back(s.load());
    return result;
}

TEST(ParallelBlocks, EveryIndexIsVisitedExactlyOnce)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    struct Case {
        qsizetype count, blockSize;
        int helpers;
    };
    for (const Case c : {Case{0, 4, 3}, Case{1, 4, 3}, Case{7, 1, 3}, Case{1000, 7, 3}, Case{1000, 2000, 3},
                         Case{513, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.count << " in blocks of " << c.blockSize);
        EXPECT_EQ(visits(c.count, c.blockSize, &pool, c.helpers), std::vector<int>(size_t(c.count), 1));
    }
    EXPECT_EQ(visits(100, 3, nullptr, 8), std::vector<int>(100, 1)) << "no pool: the caller alone";
}

// A task on a one-thread pool fanning out over that same pool, as a folder scan does on a one-core
// machine: the caller does the blocks itself instead of waiting for a thread that never comes free.
TEST(ParallelBlocks, ACallFromInsideAFullPoolFinishes)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::promise<std::vector<int>> result;
    std::future<std::vector<int>> done = result.get_future();
    ASSERT_TRUE(pool.tryStart([&] { result.set_value(visits(64, 4, &pool, 8)); }));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the nested call hung";
    EXPECT_EQ(done.get(), std::vector<int>(64, 1));
    pool.waitForDone();
}

// Idle threads do help: with a block that waits until a second thread is inside, the run can only
// finish if a helper took a block while the caller was busy with another.
TEST(ParallelBlocks, IdleThreadsHelp)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    std::atomic<int> inside{0};
    std::atomic<bool> metAnother{false};
    QV_ParallelBlocks::run(2, 1, &pool, 1, [&](qsizetype, qsizetype) {
        inside.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inside.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (inside.load() == 2)
            metAnother = true;
    });
    EXPECT_TRUE(metAnother);
}

} // namespace
