#pragma once
// Keeps every core busy with arithmetic until destroyed, for the tests and benchmarks that check
// playback under load.
#include "platform/audio/QV_ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace qvtest {

class CoreLoad {
public:
    CoreLoad()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            _threads.emplace_back([this] {
                // Below normal priority, as background work runs: the test's sound server and
                // recorder run at normal priority and are not what is under test.
                qvLowerCurrentThreadPriority();
                volatile double x = 1.0;
                while (!_done.load(std::memory_order_relaxed))
                    x = std::sqrt(x + 1.0);
            });
    }
    ~CoreLoad()
    {
        _done.store(true);
        for (auto& thread : _threads)
            thread.join();
    }
    CoreLoad(const CoreLoad&) = delete;
    CoreLoad& operator=(const CoreLoad&) = delete;

private:
    std::atomic<bool> _done{false};
    std::vector<std::thread> _threads;
};

} // namespace qvtest
