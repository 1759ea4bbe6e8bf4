#pragma once
// Runs work(part) for part 0 .. parts - 1 at once: part 0 on the calling thread, each other one
// on a thread of its own (never on a shared pool, so nothing waits for work queued behind it).
// Threads started here inherit the caller's lowered priority.
#include <algorithm>
#include <thread>
#include <vector>

namespace QVParts {
template <typename Work>
void runInParts(int parts, Work&& work)
{
    parts = std::max(1, parts);
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts - 1));
    for (int p = 1; p < parts; ++p)
        threads.emplace_back([&work, p] { work(p); });
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

// The first index of `part` when `count` items are cut into `parts` nearly equal runs.
inline size_t partStart(size_t count, int part, int parts) { return count * size_t(part) / size_t(parts); }
} // namespace QVParts
