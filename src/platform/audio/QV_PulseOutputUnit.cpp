#include "platform/audio/QV_PulseOutputUnit.h"

#include "platform/audio/QV_HandOverLayout.h"
#include "platform/audio/QV_ThreadPriority.h"

#include <pulse/pulseaudio.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <string>

namespace {
constexpr double kSampleRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;
constexpr int kChannels = 2;
constexpr size_t kBytesPerFrame = kChannels * sizeof(float);

// How long what the stream has handed to the server still plays, from a timing report: what
// the server held and its sink's latency when it took the report, less what the sink has played
// since (at its nominal rate). Negative when the report does not tell.
double framesStillQueued(const pa_timing_info* info)
{
    if (!info || info->write_index_corrupt || info->read_index_corrupt)
        return -1.0;
    const double queued = double(info->write_index - info->read_index) / double(kBytesPerFrame) +
                          double(info->sink_usec) * kSampleRate / 1e6;
    const double played = info->playing ? double(pa_timeval_age(&info->timestamp)) * kSampleRate / 1e6 : 0.0;
    return std::max(0.0, queued - played);
}
} // namespace

QV_PulseOutputUnit::QV_PulseOutputUnit() = default;

QV_PulseOutputUnit::~QV_PulseOutputUnit()
{
    teardown();
}

void QV_PulseOutputUnit::onContextState(pa_context* context, void* self)
{
    auto* unit = static_cast<QV_PulseOutputUnit*>(self);
    unit->_serverThread.store(qvCurrentThreadId(), std::memory_order_relaxed);
    const pa_context_state_t state = pa_context_get_state(context);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && unit->_initialized)
        unit->serverWentAway();
    pa_threaded_mainloop_signal(unit->_mainloop, 0);
}

void QV_PulseOutputUnit::onStreamState(pa_stream* stream, void* self)
{
    auto* unit = static_cast<QV_PulseOutputUnit*>(self);
    // A stream the server has dropped plays nothing more: the unit no longer counts as running.
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && unit->_initialized)
        unit->serverWentAway();
    pa_threaded_mainloop_signal(unit->_mainloop, 0);
}

// Server thread: the stream or the whole connection is gone.
void QV_PulseOutputUnit::serverWentAway()
{
    if (_closing.load(std::memory_order_acquire) || _serverLost.exchange(true, std::memory_order_acq_rel))
        return;
    const bool wasRunning = _gate.isOpen();
    _gate.close();
    // The stream stays on its sink: when the sink is unplugged the server ends the stream but
    // still answers.
    _onlySinkLost.store(_context && pa_context_get_state(_context) == PA_CONTEXT_READY, std::memory_order_release);
    notifyServerLost(wasRunning);
}

void QV_PulseOutputUnit::onUnderflow(pa_stream*, void* self)
{
    auto* unit = static_cast<QV_PulseOutputUnit*>(self);
    if (unit->_gate.isOpen())
        unit->_underruns.fetch_add(1, std::memory_order_relaxed);
}

void QV_PulseOutputUnit::onWriteRequest(pa_stream*, size_t bytes, void* self)
{
    static_cast<QV_PulseOutputUnit*>(self)->writeRequest(bytes);
}

// Server thread: the render thread has added audio after a request was left short.
void QV_PulseOutputUnit::onRendererCaughtUp(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
{
    auto* unit = static_cast<QV_PulseOutputUnit*>(self);
    eventfd_t count = 0;
    eventfd_read(fd, &count);
    if (unit->_stream && pa_stream_get_state(unit->_stream) == PA_STREAM_READY)
        unit->writeRequest(pa_stream_writable_size(unit->_stream));
}

void QV_PulseOutputUnit::onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* unit = static_cast<QV_PulseOutputUnit*>(self);
    unit->_deadlinePassed = true;
    pa_threaded_mainloop_signal(unit->_mainloop, 0);
}

// Lock held: from now on a server that does not answer within a few seconds counts as absent,
// so building the chain can never hang the program.
void QV_PulseOutputUnit::armDeadline()
{
    _deadlinePassed = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(_mainloop);
    if (_deadline)
        api->time_free(_deadline);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), kConnectTimeoutUsec);
    _deadline = api->time_new(api, &when, &QV_PulseOutputUnit::onDeadline, this);
}

void QV_PulseOutputUnit::disarmDeadline()
{
    if (_deadline)
        pa_threaded_mainloop_get_api(_mainloop)->time_free(_deadline);
    _deadline = nullptr;
}

QV_Status QV_PulseOutputUnit::connectContext()
{
    _mainloop = pa_threaded_mainloop_new();
    if (!_mainloop)
        return kServerNotRunning;
    _context = pa_context_new(pa_threaded_mainloop_get_api(_mainloop), "Quaverly");
    if (!_context)
        return kServerNotRunning;
    pa_context_set_state_callback(_context, &QV_PulseOutputUnit::onContextState, this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return kServerNotRunning;
    if (pa_threaded_mainloop_start(_mainloop) < 0)
        return kServerNotRunning;
    pa_threaded_mainloop_lock(_mainloop);
    armDeadline();
    pa_context_state_t state;
    while ((state = pa_context_get_state(_context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) && !_deadlinePassed)
        pa_threaded_mainloop_wait(_mainloop);
    disarmDeadline();
    pa_threaded_mainloop_unlock(_mainloop);
    return state == PA_CONTEXT_READY ? QVStatus::noErr : kServerNotRunning;
}

namespace {
struct DefaultSinkQuery {
    pa_threaded_mainloop* mainloop;
    std::string name;
    bool done = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* query)
{
    auto* q = static_cast<DefaultSinkQuery*>(query);
    if (info && info->default_sink_name)
        q->name = info->default_sink_name;
    q->done = true;
    pa_threaded_mainloop_signal(q->mainloop, 0);
}
} // namespace

// Lock held: the server's default sink now, or an empty name when the server does not say.
std::string QV_PulseOutputUnit::queryDefaultSink()
{
    DefaultSinkQuery query{_mainloop, {}};
    pa_operation* op = pa_context_get_server_info(_context, &onServerInfo, &query);
    if (!op)
        return {};
    armDeadline();
    while (!query.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING && !_deadlinePassed)
        pa_threaded_mainloop_wait(_mainloop);
    disarmDeadline();
    if (!query.done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return query.done ? query.name : std::string();
}

QV_Status QV_PulseOutputUnit::connectStream()
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(kSampleRate), uint8_t(kChannels)};
    pa_threaded_mainloop_lock(_mainloop);
    // The stream is tied to the sink that is the default now. A stream that follows the default
    // by itself is moved by the server when the default changes, and what it still held then
    // plays over the start of the output built to take over there (heard as a burst of two
    // places of the song at once); named, it plays out where it is.
    const std::string sink = queryDefaultSink();
    _stream = pa_stream_new(_context, "Quaverly playback", &spec, nullptr);
    if (!_stream) {
        pa_threaded_mainloop_unlock(_mainloop);
        return kStreamFailed;
    }
    pa_stream_set_state_callback(_stream, &QV_PulseOutputUnit::onStreamState, this);
    pa_stream_set_write_callback(_stream, &QV_PulseOutputUnit::onWriteRequest, this);
    pa_stream_set_underflow_callback(_stream, &QV_PulseOutputUnit::onUnderflow, this);
    // Measured: with 20 ms asked for, the server held about 14 ms and woke 215 times a second,
    // and a burst of the stretcher's work ran past it. The ring covers the bursts; the server's
    // share must cover its own period (PipeWire's default quantum is 21 ms) with room to spare.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kServerLatencyMs * PA_USEC_PER_MSEC, &spec));
    attr.prebuf = uint32_t(-1);
    // The least the server asks for at once is left to it: PipeWire's pulse server played a
    // stream that named one 2.6-11 % fast (measured on a recorded tone), losing samples.
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // It starts corked (stopped), and stays on its sink (a stream that names its sink is still
    // moved when the default changes, unless told not to be).
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    int result = pa_stream_connect_playback(_stream, sink.empty() ? nullptr : sink.c_str(), &attr, flags, nullptr, nullptr);
    pa_stream_state_t state = PA_STREAM_FAILED;
    armDeadline();
    if (result >= 0)
        while ((state = pa_stream_get_state(_stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state) && !_deadlinePassed)
            pa_threaded_mainloop_wait(_mainloop);
    disarmDeadline();
    if (state == PA_STREAM_READY) {
        _caughtUpFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(_mainloop);
        if (_caughtUpFd >= 0)
            _caughtUpEvent = api->io_new(api, _caughtUpFd, PA_IO_EVENT_INPUT, &QV_PulseOutputUnit::onRendererCaughtUp, this);
    }
    pa_threaded_mainloop_unlock(_mainloop);
    return state == PA_STREAM_READY && _caughtUpEvent ? QVStatus::noErr : kStreamFailed;
}

QV_Status QV_PulseOutputUnit::startRenderer()
{
    _quit.store(false);
    std::promise<pid_t> threadId;
    std::future<pid_t> started = threadId.get_future();
    try {
        _renderer = std::thread([this, &threadId] {
            threadId.set_value(qvCurrentThreadId());
            renderAhead();
        });
    } catch (const std::system_error&) {
        return kStreamFailed;
    }
    // Real-time scheduling where the system allows it, for the render thread and for the thread
    // that hands the ring to the server (busy cores must not delay either); otherwise they run
    // at normal priority and the ring's margin has to do.
    _realtime = qvMakeThreadRealtime(started.get());
    if (const pid_t serverThread = _serverThread.load(std::memory_order_relaxed))
        qvMakeThreadRealtime(serverThread);
    return QVStatus::noErr;
}

QV_Status QV_PulseOutputUnit::initialize()
{
    if (_initialized)
        return QVStatus::noErr;
    for (auto& channel : _planar)
        channel.assign(kSliceFrames, 0.0f);
    QV_Status status = connectContext();
    if (status == QVStatus::noErr)
        status = connectStream();
    if (status == QVStatus::noErr)
        status = startRenderer();
    if (status != QVStatus::noErr) {
        teardown();
        return status;
    }
    // The server's thread runs already and its state callbacks read the flag under the lock.
    pa_threaded_mainloop_lock(_mainloop);
    _initialized = true;
    pa_threaded_mainloop_unlock(_mainloop);
    return QVStatus::noErr;
}

void QV_PulseOutputUnit::teardown()
{
    _closing.store(true, std::memory_order_release);
    _gate.close();
    if (_renderer.joinable()) {
        _quit.store(true);
        wakeRenderer();
        _renderer.join();
    }
    if (_mainloop)
        pa_threaded_mainloop_stop(_mainloop);
    if (_caughtUpEvent) {
        pa_threaded_mainloop_get_api(_mainloop)->io_free(_caughtUpEvent);
        _caughtUpEvent = nullptr;
    }
    if (_caughtUpFd >= 0) {
        close(_caughtUpFd);
        _caughtUpFd = -1;
    }
    if (_stream) {
        pa_stream_disconnect(_stream);
        pa_stream_unref(_stream);
        _stream = nullptr;
    }
    if (_context) {
        pa_context_disconnect(_context);
        pa_context_unref(_context);
        _context = nullptr;
    }
    if (_mainloop) {
        pa_threaded_mainloop_free(_mainloop);
        _mainloop = nullptr;
    }
    _initialized = false;
}

// Lock held.
void QV_PulseOutputUnit::setCorked(bool corked)
{
    _corked = corked;
    if (pa_operation* op = pa_stream_cork(_stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
}

// Lock held: a request the server made while the unit was stopped was left unanswered (a stopped
// stream gets nothing); the server asks no more until it is, so it is answered now.
void QV_PulseOutputUnit::answerOutstandingRequest()
{
    if (pa_stream_get_state(_stream) == PA_STREAM_READY)
        writeRequest(pa_stream_writable_size(_stream));
}

// Server thread: the latency the sink runs at now (how far it mixes ahead).
void QV_PulseOutputUnit::onSinkInfo(pa_context*, const pa_sink_info* info, int, void* self)
{
    if (info)
        static_cast<QV_PulseOutputUnit*>(self)->_sinkLatencyUsec.store(info->configured_latency, std::memory_order_relaxed);
}

// Lock held: asks the server for the sink's latency, for the lead of the next start (a recorder
// of the sink's monitor, for one, lowers it).
void QV_PulseOutputUnit::refreshSinkLatency()
{
    if (pa_operation* op = pa_context_get_sink_info_by_index(_context, pa_stream_get_device_index(_stream),
                                                             &QV_PulseOutputUnit::onSinkInfo, this))
        pa_operation_unref(op);
}

// Lock held, the stream corked: a lead of silence as long as the sink's own latency. A stream
// that starts makes the sink rewind what it has already mixed ahead and mix again with the new
// audio in it; a sink whose mix has already gone on (its monitor, a network sink) loses that part
// for good. Measured on a null sink recorded from its monitor: the first 436 frames of every
// start were missing; with the lead it is the lead's silence that goes. The sink's latency is
// the one last asked for (at the stop or the drop before this start), else the one the stream
// was set up with. A sink of a fixed latency longer than this stream asks for would delay every
// start by all of it: the lead is kLongestStartLeadMs at the most.
void QV_PulseOutputUnit::writeStartLead()
{
    const pa_timing_info* timing = pa_stream_get_timing_info(_stream);
    const uint64_t asked = _sinkLatencyUsec.load(std::memory_order_relaxed);
    const double sinkUsec = asked > 0 ? double(asked) : timing ? double(timing->configured_sink_usec) : 0.0;
    const double usec = std::min(sinkUsec, double(kLongestStartLeadMs) * 1000.0);
    size_t bytes = size_t(std::ceil(usec * kSampleRate / 1e6)) * kBytesPerFrame;
    while (bytes > 0) {
        void* buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(_stream, &buffer, &size) < 0 || !buffer)
            break;
        size = std::min(size - size % kBytesPerFrame, bytes);
        if (size == 0) {
            pa_stream_cancel_write(_stream);
            break;
        }
        std::memset(buffer, 0, size);
        pa_stream_write(_stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= size;
    }
}

// Lock held: what the server holds of this stream is thrown away.
void QV_PulseOutputUnit::flushServer()
{
    if (pa_operation* op = pa_stream_flush(_stream, nullptr, nullptr))
        pa_operation_unref(op);
}

QV_Status QV_PulseOutputUnit::start()
{
    if (!_initialized)
        return QV_AudioUnitStatus::uninitialized;
    pa_threaded_mainloop_lock(_mainloop);
    if (_serverLost.load()) {
        pa_threaded_mainloop_unlock(_mainloop);
        return kServerNotRunning;
    }
    _corkWhenDrained.store(false);
    _silent.store(false);
    forgetHeard();
    // The server's request made while stopped was left unanswered: the first slice answers it.
    _requestLeftShort.store(true, std::memory_order_release);
    _gate.open();
    if (_corked) // not after a warm-up with silence, which keeps the sink playing this stream
        writeStartLead();
    setCorked(false);
    answerOutstandingRequest();
    pa_threaded_mainloop_unlock(_mainloop);
    wakeRenderer();
    return QVStatus::noErr;
}

QV_Status QV_PulseOutputUnit::playSilence()
{
    if (!_initialized)
        return QV_AudioUnitStatus::uninitialized;
    pa_threaded_mainloop_lock(_mainloop);
    if (!_gate.isOpen()) {
        _silent.store(true);
        setCorked(false);
        answerOutstandingRequest();
    }
    pa_threaded_mainloop_unlock(_mainloop);
    return QVStatus::noErr;
}

QV_Status QV_PulseOutputUnit::stop()
{
    if (!_initialized || QV_RenderGate::isInsideRenderCall()) {
        // Inside a render call (the end of a song): mark stopped now; the server's thread corks
        // the stream once the ring has played out.
        _gate.close();
        _corkWhenDrained.store(true);
        return QVStatus::noErr;
    }
    // The render thread never takes the server's lock, so waiting for it here cannot deadlock;
    // once the gate is closed no render call is running and none will start.
    // Nothing rendered before the stop may be heard after it: the ring and what the server holds
    // are dropped (the engine starts again from the frame that was being heard).
    pa_threaded_mainloop_lock(_mainloop);
    _gate.close();
    _silent.store(false);
    _corkWhenDrained.store(false);
    setCorked(true);
    _ring.markAllStale();
    flushServer();
    refreshSinkLatency();
    forgetHeard();
    pa_threaded_mainloop_unlock(_mainloop);
    return QVStatus::noErr;
}

void QV_PulseOutputUnit::stopAfterBufferedAudio()
{
    // Corked, the stream would keep what the server holds unplayed: it plays on, silence after
    // what it held, until it is closed.
    _silent.store(true);
    _gate.close();
}

bool QV_PulseOutputUnit::isRunning() const
{
    return _gate.isOpen();
}

void QV_PulseOutputUnit::dropBufferedAudio()
{
    // Stopped, nothing writes to the ring, so it can be emptied here and now, and so can what
    // the server still holds (the end of a song corks the stream with its last part unplayed).
    if (_gate.isOpen()) {
        reset();
        return;
    }
    _ring.markAllStale();
    if (!_initialized || !_stream || _serverLost.load() || _silent.load())
        return;
    pa_threaded_mainloop_lock(_mainloop);
    _corkWhenDrained.store(false);
    setCorked(true);
    flushServer();
    refreshSinkLatency();
    pa_threaded_mainloop_unlock(_mainloop);
}

void QV_PulseOutputUnit::takeBufferedAudioFrom(QV_OutputUnit& from, bool fromWasPlaying)
{
    auto* old = dynamic_cast<QV_PulseOutputUnit*>(&from);
    if (!old || !old->_initialized || !_initialized || _gate.isOpen())
        return;
    // Holding the old unit's lock keeps its server thread out of its ring: this thread reads it.
    std::vector<float> moved(size_t(old->_ring.capacity()) * kChannels);
    pa_threaded_mainloop_lock(old->_mainloop);
    const uint64_t stillToPlay = fromWasPlaying && !old->_serverLost.load() ? old->framesStillToPlay() : 0;
    const uint64_t movedFrom = old->_ring.readIndex();
    const uint32_t frames = old->_ring.read(moved.data(), old->_ring.capacity());
    pa_threaded_mainloop_unlock(old->_mainloop);

    pa_threaded_mainloop_lock(_mainloop);
    // The silence this stream has queued while it warmed up plays in the time the old one still
    // plays; only what the old one plays beyond that is added to the ring as silence. Queued
    // more than the old one still plays, by up to 10 ms, it is left to play (a gap of that
    // much); by more, it is dropped (a flush) and all of that time is silence in the ring.
    const uint64_t queued = framesStillToPlay();
    const bool flush = queued > stillToPlay + kLeftQueuedFrames;
    const uint64_t wantedSilence = flush ? stillToPlay : stillToPlay - std::min(stillToPlay, queued);
    const QV_HandOverLayout layout =
        qvLayOutHandOver(wantedSilence, frames, _ring.capacity() - kRingAheadFrames - kSliceFrames, kSliceFrames);
    const uint32_t padded = layout.silence, keep = frames - layout.skipped;
    if (flush)
        flushServer();
    // No more silence after what is placed here: a request the server makes before the start
    // waits for it, and the start answers it with the ring (silence to fill the request there
    // was a gap as long as the request, at most switches).
    _silent.store(false);
    _ring.markAllStale();
    // Each slice is tagged with the song frame the old ring's mapping gives its first frame;
    // the silence before the moved audio stands still at the first frame moved.
    const uint64_t firstKept = movedFrom + layout.skipped;
    const uint64_t start = _ring.writeIndex();
    for (uint64_t at = start; at < start + padded + keep; at += kSliceFrames) {
        double song = 0, rate = 0;
        const uint64_t intoMoved = at - start >= padded ? at - start - padded : 0;
        if (old->songFrameAt(firstKept + intoMoved, &song, &rate))
            tagSlice(at, song, at - start >= padded ? rate : 0.0);
        else
            tagSlice(at, -1.0, 0.0);
    }
    _ring.write(nullptr, padded);
    _ring.write(moved.data() + size_t(layout.skipped) * kChannels, keep);
    pa_threaded_mainloop_unlock(_mainloop);
}

namespace {
struct TimingUpdate {
    pa_threaded_mainloop* mainloop;
    bool done = false;
};

void onTimingUpdated(pa_stream*, int, void* update)
{
    auto* u = static_cast<TimingUpdate*>(update);
    u->done = true;
    pa_threaded_mainloop_signal(u->mainloop, 0);
}
} // namespace

// Lock held: how long what the stream has handed to the server still plays, counted from a
// timing report asked for now. (The client library's interpolated latency read 0 for a stream that had been
// corked a long while before it started, and a hand-over timed by it overlapped by 60 ms.)
uint64_t QV_PulseOutputUnit::framesStillToPlay()
{
    TimingUpdate update{_mainloop};
    if (pa_operation* op = pa_stream_update_timing_info(_stream, &onTimingUpdated, &update)) {
        armDeadline();
        while (!update.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING && !_deadlinePassed)
            pa_threaded_mainloop_wait(_mainloop);
        disarmDeadline();
        pa_operation_unref(op);
    }
    return update.done ? uint64_t(std::max(0.0, framesStillQueued(pa_stream_get_timing_info(_stream)))) : 0;
}

void QV_PulseOutputUnit::tagSlice(uint64_t firstFrame, double songFrame, double songFramesPerFrame)
{
    SliceTag& tag = _tags[_ring.slotOf(firstFrame) / kSliceFrames];
    tag.songFrame.store(songFrame, std::memory_order_relaxed);
    tag.songFramesPerFrame.store(songFramesPerFrame, std::memory_order_relaxed);
}

// The song frame of the frame with `ringIndex`, from its slice's tag (the ring's commit orders
// the tag before the frames).
bool QV_PulseOutputUnit::songFrameAt(uint64_t ringIndex, double* songFrame, double* songFramesPerFrame) const
{
    const uint32_t slot = _ring.slotOf(ringIndex);
    const SliceTag& tag = _tags[slot / kSliceFrames];
    const double first = tag.songFrame.load(std::memory_order_relaxed);
    if (first < 0)
        return false;
    *songFramesPerFrame = tag.songFramesPerFrame.load(std::memory_order_relaxed);
    *songFrame = first + *songFramesPerFrame * double(slot % kSliceFrames);
    return true;
}

void QV_PulseOutputUnit::noteChainPosition(double songFrame, double songFramesPerFrame, uint32_t frames)
{
    QV_OutputUnit::noteChainPosition(songFrame, songFramesPerFrame, frames);
    _renderedSongFrame = songFrame - songFramesPerFrame * double(frames);
    _renderedRate = songFramesPerFrame;
}

// Server thread: the song frame just handed to the server and its latency at this moment.
void QV_PulseOutputUnit::publishHeard(double songFrame, double songFramesPerFrame, double latencyFrames)
{
    const uint32_t sequence = _heardSequence.load(std::memory_order_relaxed);
    _heardSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    _handedSongFrame.store(songFrame, std::memory_order_relaxed);
    _handedRate.store(songFramesPerFrame, std::memory_order_relaxed);
    _handedLatencyFrames.store(latencyFrames, std::memory_order_relaxed);
    _handedAtNs.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    _heardSequence.store(sequence + 2, std::memory_order_release);
    _heardKnown.store(true, std::memory_order_release);
}

// Lock held: nothing handed over since the last start or stop.
void QV_PulseOutputUnit::forgetHeard()
{
    _heardKnown.store(false, std::memory_order_release);
    _handedUpTo = 0;
    forgetChainPosition();
}

double QV_PulseOutputUnit::heardSongFrame() const
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (!_heardKnown.load(std::memory_order_acquire))
            return -1.0;
        const uint32_t before = _heardSequence.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        const double song = _handedSongFrame.load(std::memory_order_relaxed);
        const double rate = _handedRate.load(std::memory_order_relaxed);
        const double latency = _handedLatencyFrames.load(std::memory_order_relaxed);
        const int64_t at = _handedAtNs.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (_heardSequence.load(std::memory_order_relaxed) != before)
            continue;
        // The server plays on at the device's pace from what it held then.
        const double since = double(std::chrono::steady_clock::now().time_since_epoch().count() - at) * 1e-9;
        const double stillHeld = std::max(0.0, latency - since * kSampleRate);
        return std::max(0.0, song - rate * stillHeld);
    }
    return -1.0;
}

void QV_PulseOutputUnit::dropAudioRenderedAhead()
{
    _ring.markAllStale();
}

uint64_t QV_PulseOutputUnit::latencyFrames() const
{
    return _ring.readable() + _serverLatencyFrames.load(std::memory_order_relaxed);
}

void QV_PulseOutputUnit::wakeRenderer()
{
    _wake.fetch_add(1, std::memory_order_release);
    _wake.notify_one();
}

// The render thread: keeps the ring filled to kRingAheadFrames while the unit runs, and sleeps
// otherwise until the server's thread has taken audio or the unit starts again.
void QV_PulseOutputUnit::renderAhead()
{
    while (!_quit.load(std::memory_order_acquire)) {
        const uint32_t seen = _wake.load(std::memory_order_acquire);
        float* slot = nullptr;
        if (_gate.isOpen() && _ring.readable() + kSliceFrames <= kRingAheadFrames)
            slot = _ring.writeSlot(kSliceFrames);
        if (!slot || !renderSlice(slot)) {
            _wake.wait(seen, std::memory_order_acquire);
            continue;
        }
        if (_requestLeftShort.exchange(false, std::memory_order_acq_rel))
            eventfd_write(_caughtUpFd, 1);
    }
}

// Render thread: one slice into the ring, committed inside the gate so a stop from the main
// thread that has returned leaves the ring as it was.
bool QV_PulseOutputUnit::renderSlice(float* interleaved)
{
    QV_AudioBufferList list;
    list.mNumberBuffers = kChannels;
    for (int ch = 0; ch < kChannels; ++ch)
        list.mBuffers[ch] = {1, uint32_t(kSliceFrames * sizeof(float)), _planar[ch].data()};
    bool rendered = false;
    if (_gate.enter()) {
        QV_AudioUnitRenderActionFlags flags = 0;
        QV_AudioTimeStamp stamp{double(_sampleTime)};
        const auto began = std::chrono::steady_clock::now();
        const bool ok = render(&flags, &stamp, kSliceFrames, &list) == QVStatus::noErr;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double ratio = took / (double(kSliceFrames) / kSampleRate);
        if (ratio > _worstCallVsPeriod.load(std::memory_order_relaxed))
            _worstCallVsPeriod.store(ratio, std::memory_order_relaxed);
        _sampleTime += kSliceFrames;
        if (ok)
            tagSlice(_ring.writeIndex(), _renderedSongFrame, _renderedRate);
        else
            tagSlice(_ring.writeIndex(), -1.0, 0.0);
        for (uint32_t i = 0; i < kSliceFrames; ++i) {
            interleaved[2 * i] = ok ? _planar[0][i] : 0.0f;
            interleaved[2 * i + 1] = ok ? _planar[1][i] : 0.0f;
        }
        _ring.commit(kSliceFrames);
        rendered = true;
    }
    _gate.leave();
    return rendered;
}

// Server thread: the server's own latency, kept where any thread can read it without its lock.
// It is counted from the last timing report and the time since it was taken, not from the
// client library's smoothed clock: between PipeWire's pulse server's reports (1.5 s apart once
// the stream has settled) that clock ran about 0.3 % slow, so the latency it gave grew by up to
// 5 ms before each report set it back, and the heard position lagged by as much.
void QV_PulseOutputUnit::publishLatency()
{
    const double queued = framesStillQueued(pa_stream_get_timing_info(_stream));
    if (queued >= 0)
        _serverLatencyFrames.store(uint64_t(queued), std::memory_order_relaxed);
}

// Server thread: copies from the ring what the server asks for. While running, a request the
// ring cannot fill takes what there is and is finished when the render thread catches up; while
// stopped (the end of a song playing out, or an output warming up) the rest is silence.
void QV_PulseOutputUnit::writeRequest(size_t bytes)
{
    _requested.store(true, std::memory_order_release);
    // Stopped by the user: the stream is corked and flushed; it gets audio again at the start.
    if (!_gate.isOpen() && !_silent.load() && !_corkWhenDrained.load())
        return;
    bool tookAudio = false;
    while (bytes >= kBytesPerFrame) {
        void* buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(_stream, &buffer, &size) < 0 || !buffer)
            break;
        size -= size % kBytesPerFrame;
        if (size == 0) {
            pa_stream_cancel_write(_stream);
            break;
        }
        auto* out = static_cast<float*>(buffer);
        const uint32_t frames = uint32_t(size / kBytesPerFrame);
        const uint32_t got = _ring.read(out, frames);
        if (got > 0) {
            tookAudio = true;
            _handedUpTo = _ring.readIndex();
        }
        if (got < frames) {
            if (_gate.isOpen()) {
                _requestLeftShort.store(true, std::memory_order_release);
                // The render thread may have added audio between the read and the flag: look
                // again once it signals, or now if it already has.
                if (got == 0)
                    pa_stream_cancel_write(_stream);
                else
                    pa_stream_write(_stream, buffer, size_t(got) * kBytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE);
                if (_ring.readable() > 0 && _requestLeftShort.exchange(false))
                    eventfd_write(_caughtUpFd, 1);
                break;
            }
            std::memset(out + size_t(got) * kChannels, 0, size_t(frames - got) * kBytesPerFrame);
        }
        pa_stream_write(_stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= size;
    }
    if (tookAudio)
        wakeRenderer();
    if (!_gate.isOpen() && _ring.readable() == 0 && _corkWhenDrained.exchange(false))
        setCorked(true);
    publishLatency();
    double song = 0, rate = 0;
    const uint64_t handed = _handedUpTo;
    if (handed > 0 && songFrameAt(handed - 1, &song, &rate))
        publishHeard(song + rate, rate, double(_serverLatencyFrames.load(std::memory_order_relaxed)));
}

QString QV_PulseOutputUnit::sinkName() const
{
    if (!_stream)
        return {};
    pa_threaded_mainloop_lock(_mainloop);
    const char* name = pa_stream_get_device_name(_stream);
    QString result = name ? QString::fromUtf8(name) : QString();
    pa_threaded_mainloop_unlock(_mainloop);
    return result;
}
