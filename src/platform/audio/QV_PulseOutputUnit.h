#pragma once
// The output unit of the default output device: a float stream on the sound server's default
// sink. A real-time thread of the unit's own renders the chain ahead of the server's requests,
// in slices, into a lock-free ring of a few tens of milliseconds; the server's thread only copies
// from that ring. An expensive call of the chain (the stretcher's analysis comes in bursts) then
// eats into the ring's margin instead of starving the server.
//
// Stopping from the main thread returns once no render call can be running, corks the stream
// and drops what the ring and the server hold, so the next start plays nothing from before it.
// Each slice in the ring carries the frame of the song it starts at; the server's thread
// publishes, at every request, the song frame it has handed over and the server's latency, from
// which any thread works out the frame being heard.
// Stopping from inside a render call (the end of a song) only marks the unit stopped; the ring
// plays out and the server's thread corks the stream after it. When the sound server goes away
// the unit stops and tells its server-lost handler.
#include "platform/audio/QV_AudioRing.h"
#include "platform/audio/QV_OutputUnit.h"
#include "platform/audio/QV_RenderGate.h"

#include <pulse/mainloop-api.h>

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_sink_info;
struct pa_mainloop_api;
struct pa_time_event;
struct pa_io_event;
struct timeval;

class QV_PulseOutputUnit : public QV_OutputUnit {
public:
    static constexpr uint32_t kSliceFrames = 512;        // frames per render call of the chain
    // How far the render thread keeps ahead of the server, and what the server is asked for.
    // Together they stay under 100 ms, so a change of speed or pitch is heard within that; with
    // less, a recording of 40 s at 75 % on a busy machine had dropouts.
    static constexpr uint32_t kRingAheadFrames = 3 * kSliceFrames; // 35 ms
    static constexpr uint32_t kServerLatencyMs = 80;    // the server holds about 60 ms of it
    // The sink latency the server sets for that target (a quarter of it): what a start's lead of
    // silence may come to at the most.
    static constexpr uint32_t kLongestStartLeadMs = kServerLatencyMs / 4;
    // At a hand-over, how much more silence than needed the new stream may play before what it
    // has queued is dropped instead (10 ms).
    static constexpr uint64_t kLeftQueuedFrames = 441;
    static constexpr QV_Status kServerNotRunning = qvFourCC("stop");
    static constexpr QV_Status kStreamFailed = qvFourCC("what");
    static constexpr uint64_t kConnectTimeoutUsec = 3'000'000; // a server that does not answer

    QV_PulseOutputUnit();
    ~QV_PulseOutputUnit() override;

    QV_Status initialize() override;
    QV_Status start() override;
    QV_Status stop() override;
    bool isRunning() const override;
    void dropBufferedAudio() override;
    uint64_t latencyFrames() const override;
    double heardSongFrame() const override;
    QV_Status playSilence() override;
    bool serverIsPulling() const override { return _requested.load(std::memory_order_acquire); }
    void stopAfterBufferedAudio() override;
    void takeBufferedAudioFrom(QV_OutputUnit& from, bool fromWasPlaying) override;
    bool hasLostServer() const override { return _serverLost.load(std::memory_order_acquire); }
    bool hasLostOnlyItsDevice() const override { return _onlySinkLost.load(std::memory_order_acquire); }

    // Times the server ran out of audio to play while the unit was running.
    uint64_t underrunCount() const { return _underruns.load(std::memory_order_relaxed); }
    // The longest render call so far against the audio it rendered (for benchmarks).
    double worstCallVsPeriod() const { return _worstCallVsPeriod.load(std::memory_order_relaxed); }
    void clearWorstCall() { _worstCallVsPeriod.store(0.0, std::memory_order_relaxed); }
    // Whether the render thread got real-time scheduling.
    bool rendersInRealTime() const { return _realtime; }
    // The name of the sink the stream plays to (empty before it is connected).
    QString sinkName() const;

protected:
    void dropAudioRenderedAhead() override;
    void noteChainPosition(double songFrame, double songFramesPerFrame, uint32_t frames) override;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWriteRequest(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onRendererCaughtUp(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags, void* self);
    static void onDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    void armDeadline();
    void disarmDeadline();
    void serverWentAway();

    QV_Status connectContext();
    QV_Status connectStream();
    std::string queryDefaultSink();
    QV_Status startRenderer();
    void renderAhead();
    bool renderSlice(float* interleaved);
    void wakeRenderer();
    void writeRequest(size_t bytes);
    void publishLatency();
    void publishHeard(double songFrame, double songFramesPerFrame, double latencyFrames);
    void forgetHeard();
    void tagSlice(uint64_t firstFrame, double songFrame, double songFramesPerFrame);
    bool songFrameAt(uint64_t ringIndex, double* songFrame, double* songFramesPerFrame) const;
    void flushServer();
    void writeStartLead();
    void refreshSinkLatency();
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    uint64_t framesStillToPlay();
    void answerOutstandingRequest();
    void teardown();
    void setCorked(bool corked);

    pa_threaded_mainloop* _mainloop = nullptr;
    pa_context* _context = nullptr;
    pa_stream* _stream = nullptr;
    pa_time_event* _deadline = nullptr;
    bool _deadlinePassed = false;
    QV_RenderGate _gate;

    // The render thread and its ring.
    QV_AudioRing _ring{8 * kRingAheadFrames}; // room for what a unit taking over is handed
    std::thread _renderer;
    std::atomic<bool> _quit{false};
    std::atomic<uint32_t> _wake{0};        // bumped whenever the render thread should look again
    std::array<std::vector<float>, 2> _planar;
    uint64_t _sampleTime = 0;              // render thread only
    bool _realtime = false;
    std::atomic<pid_t> _serverThread{0};   // the thread that copies the ring to the server

    // The server's thread and the render thread meet only through atomics and an eventfd.
    int _caughtUpFd = -1;                  // the render thread signals a request left short
    pa_io_event* _caughtUpEvent = nullptr;
    std::atomic<bool> _requestLeftShort{false};
    std::atomic<bool> _corkWhenDrained{false};
    std::atomic<bool> _silent{false};      // playing silence until the first start
    std::atomic<bool> _requested{false};   // the server has asked for audio at least once
    std::atomic<bool> _serverLost{false};
    std::atomic<bool> _onlySinkLost{false}; // the stream ended with its sink, the server answers
    std::atomic<bool> _closing{false};     // our own disconnect is no loss of the server
    std::atomic<uint64_t> _serverLatencyFrames{0};
    std::atomic<uint64_t> _sinkLatencyUsec{0}; // the sink's latency as last asked for
    std::atomic<uint64_t> _underruns{0};
    std::atomic<double> _worstCallVsPeriod{0.0};

    // The song frame each slice of the ring starts at, and the rate it plays at (0 for silence).
    struct SliceTag {
        std::atomic<double> songFrame{0.0};
        std::atomic<double> songFramesPerFrame{0.0};
    };
    static constexpr uint32_t kRingSlices = 8 * kRingAheadFrames / kSliceFrames;
    std::array<SliceTag, kRingSlices> _tags;
    double _renderedSongFrame = 0, _renderedRate = 0; // render thread: the slice just rendered
    // What the server's thread last handed over and the latency then, under a sequence count
    // (odd while being written), so a reader never mixes two publications.
    std::atomic<uint32_t> _heardSequence{0};
    std::atomic<bool> _heardKnown{false};
    std::atomic<double> _handedSongFrame{0.0};
    std::atomic<double> _handedRate{0.0};
    std::atomic<double> _handedLatencyFrames{0.0};
    std::atomic<int64_t> _handedAtNs{0};
    bool _corked = true; // under the server's lock
    uint64_t _handedUpTo = 0; // server thread: ring index after the last frame handed over
};
