#pragma once
// What the benchmarks that time "until the user hears it" share: a recorder of the default sink's
// monitor (parec) that notes when sound, not silence, first arrives after a given moment.
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace qvbench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Records the default sink's monitor with parec and notes when sound (not silence) arrives.
class SinkRecorder {
public:
    bool start()
    {
        _pipe = popen("parec -d @DEFAULT_MONITOR@ --latency-msec=2 --format=float32le --rate=44100 "
                      "--channels=2 --raw 2>/dev/null",
                      "r");
        if (!_pipe)
            return false;
        _thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        _stopping = true;
        if (_pipe)
            pclose(_pipe); // ends parec; the reader's next read fails
        if (_thread.joinable())
            _thread.join();
        _pipe = nullptr;
    }
    // Waits for sound after `since`; returns when it came, or nothing after the timeout.
    std::optional<Clock::time_point> waitForSound(Clock::time_point since, double timeoutMs)
    {
        _armedAfter.store(since.time_since_epoch().count());
        _heard.store(0);
        while (msSince(since) < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (long long t = _heard.load())
                return Clock::time_point(Clock::duration(t));
        }
        return std::nullopt;
    }
    bool hasData() const { return _bytes.load() > 0; }

private:
    // read() hands over whatever has arrived, so each piece is timed when it comes, not when a
    // whole block is full.
    void run()
    {
        const int fd = fileno(_pipe);
        std::vector<char> bytes(4096);
        size_t carried = 0; // bytes of an unfinished sample from the last read
        while (!_stopping) {
            const ssize_t got = ::read(fd, bytes.data() + carried, bytes.size() - carried);
            if (got <= 0)
                break;
            const auto now = Clock::now();
            _bytes += size_t(got);
            const size_t available = carried + size_t(got);
            const size_t samples = available / sizeof(float);
            const long long armed = _armedAfter.load();
            if (armed != 0 && _heard.load() == 0 && now.time_since_epoch().count() >= armed) {
                for (size_t i = 0; i < samples; ++i) {
                    float sample;
                    memcpy(&sample, bytes.data() + i * sizeof(float), sizeof(float));
                    if (std::fabs(sample) > 1e-3f) {
                        _heard.store(now.time_since_epoch().count());
                        break;
                    }
                }
            }
            carried = available % sizeof(float);
            memmove(bytes.data(), bytes.data() + samples * sizeof(float), carried);
        }
    }

    FILE* _pipe = nullptr;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::atomic<long long> _armedAfter{0};
    std::atomic<long long> _heard{0};
    std::atomic<size_t> _bytes{0};
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Waits with the event loop running.
inline void waitMs(double ms)
{
    const auto start = Clock::now();
    while (msSince(start) < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace qvbench
