#pragma once
// Records a sink's monitor in this process and keeps, for every block read, when its last sample
// left the sink (the time read less the recording's own latency, as the server reports it). So a
// sound found in the recording has a time on the steady clock, to be set against what the
// program said it played at that moment.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace qvtest {

class TimedSinkRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Records from the server PULSE_SERVER names, or from `server` (a pulse server address).
    explicit TimedSinkRecorder(const QString& sink, const QByteArray& server = {});
    ~TimedSinkRecorder();
    bool start();
    void stop();

    // The left channel of everything recorded (after stop()).
    const std::vector<float>& samples() const { return _samples; }
    // When sample `index` left the sink, in seconds on the steady clock (after stop()).
    double secondsOf(size_t index) const;

private:
    void record();

    QString _sink;
    QByteArray _server;
    std::thread _thread;
    std::atomic<bool> _quit{false};
    std::atomic<bool> _failed{false};
    std::vector<float> _samples;
    struct Mark {
        size_t endIndex;
        double seconds;
    };
    std::vector<Mark> _marks;
};

// Seconds on the steady clock now.
double steadySeconds();

} // namespace qvtest
