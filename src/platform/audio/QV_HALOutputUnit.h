#pragma once
// The output unit of the default output device: a float stream on the sound server's default
// sink, about 20 ms of target latency. The server's thread asks for audio; each request is
// rendered through the chain in slices and written to the stream. Stopping from the main thread
// corks the stream and returns once no render call can be running; stopping from inside a render
// call (the end of a song) only marks the unit stopped and corks the stream after the call,
// without waiting for the server.
#include "platform/audio/QV_OutputUnit.h"
#include "platform/audio/QV_RenderGate.h"

#include <QString>

#include <array>
#include <atomic>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

class QV_HALOutputUnit : public QV_OutputUnit {
public:
    static constexpr uint32_t kSliceFrames = 512;      // frames per render call of the chain
    static constexpr uint32_t kTargetLatencyMs = 20;
    static constexpr QV_Status kServerNotRunning = qvFourCC("stop");
    static constexpr QV_Status kStreamFailed = qvFourCC("what");
    static constexpr uint64_t kConnectTimeoutUsec = 3'000'000; // a server that does not answer

    QV_HALOutputUnit();
    ~QV_HALOutputUnit() override;

    QV_Status initialize() override;
    QV_Status start() override;
    QV_Status stop() override;
    bool isRunning() const override;

    // Times the server ran out of audio to play while the unit was running.
    uint64_t underrunCount() const { return _underruns.load(std::memory_order_relaxed); }
    // The longest render call so far against the audio it rendered (for benchmarks).
    double worstCallVsPeriod() const { return _worstCallVsPeriod.load(std::memory_order_relaxed); }
    void clearWorstCall() { _worstCallVsPeriod.store(0.0, std::memory_order_relaxed); }
    // The name of the sink the stream plays to (empty before it is connected).
    QString sinkName() const;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWriteRequest(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onSuccess(pa_stream* stream, int success, void* self);
    static void onDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    void armDeadline();
    void disarmDeadline();

    QV_Status connectContext();
    QV_Status connectStream();
    void writeRequest(size_t bytes);
    void renderSlice(uint32_t frames, float* interleaved);
    void teardown();
    void raiseThreadPriority();
    void setCorked(bool corked, bool wait);

    pa_threaded_mainloop* _mainloop = nullptr;
    pa_context* _context = nullptr;
    pa_stream* _stream = nullptr;
    pa_time_event* _deadline = nullptr;
    bool _deadlinePassed = false;
    QV_RenderGate _gate;
    std::array<std::vector<float>, 2> _planar;
    uint64_t _sampleTime = 0;
    bool _corkAfterRender = false;   // server thread only
    bool _priorityRaised = false;    // server thread only
    std::atomic<uint64_t> _underruns{0};
    std::atomic<double> _worstCallVsPeriod{0.0};
};
