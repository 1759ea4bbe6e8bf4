/*
 * Connects to the PulseAudio server, opens a corked playback stream and fills it from the server
 * thread's write requests. Setting up runs in order: main loop, context, then stream, each wait
 * bounded by a deadline timer, and a failure at any stage tears down what was built. After that,
 * start and stop open and close a gate and uncork or cork the stream, while each write request
 * renders planar slices and interleaves them into the server's buffer. Calls on the stream need
 * the main loop's lock, except on the server thread, whose callbacks already run with it held.
 */
#include "platform/audio/QV_HALOutputUnit.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr double kSampleRate = 44100.0;
constexpr int kChannels = 2;
constexpr size_t kBytesPerFrame = kChannels * sizeof(float);
} // namespace

QV_HALOutputUnit::QV_HALOutputUnit() = default;

QV_HALOutputUnit::~QV_HALOutputUnit()
{
    // Stopping the thread comes first in there, so no callback can reach the object once its
    // members go.
    teardown();
}

void QV_HALOutputUnit::onContextState(pa_context*, void* self)
{
    // Wakes the wait loop in connectContext, which then reads the new state itself.
    pa_threaded_mainloop_signal(static_cast<QV_HALOutputUnit*>(self)->_mainloop, 0);
}

void QV_HALOutputUnit::onStreamState(pa_stream* stream, void* self)
{
    auto* unit = static_cast<QV_HALOutputUnit*>(self);
    // A stream the server has dropped plays nothing more: the unit no longer counts as running.
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        unit->_gate.close();
    pa_threaded_mainloop_signal(unit->_mainloop, 0);
}

void QV_HALOutputUnit::onSuccess(pa_stream*, int, void* self)
{
    pa_threaded_mainloop_signal(static_cast<QV_HALOutputUnit*>(self)->_mainloop, 0);
}

void QV_HALOutputUnit::onUnderflow(pa_stream*, void* self)
{
    auto* unit = static_cast<QV_HALOutputUnit*>(self);
    // Running dry after a stop is expected, so it counts only while the gate is open.
    if (unit->_gate.isOpen())
        unit->_underruns.fetch_add(1, std::memory_order_relaxed);
}

void QV_HALOutputUnit::onWriteRequest(pa_stream*, size_t bytes, void* self)
{
    static_cast<QV_HALOutputUnit*>(self)->writeRequest(bytes);
}

void QV_HALOutputUnit::onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* unit = static_cast<QV_HALOutputUnit*>(self);
    // The flag is what ends the wait loops; the signal only makes them look at it.
    unit->_deadlinePassed = true;
    pa_threaded_mainloop_signal(unit->_mainloop, 0);
}

// Lock held: from now on a server that does not answer within a few seconds counts as absent,
// so building the chain can never hang the program.
void QV_HALOutputUnit::armDeadline()
{
    _deadlinePassed = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(_mainloop);
    if (_deadline)
        api->time_free(_deadline);
    timeval when{};
    // The timer takes an absolute time, so the timeout is added to the current clock.
    pa_timeval_add(pa_gettimeofday(&when), kConnectTimeoutUsec);
    _deadline = api->time_new(api, &when, &QV_HALOutputUnit::onDeadline, this);
}

void QV_HALOutputUnit::disarmDeadline()
{
    if (_deadline)
        pa_threaded_mainloop_get_api(_mainloop)->time_free(_deadline);
    // Cleared so that a later arm or disarm does not free the same timer twice.
    _deadline = nullptr;
}

// Early returns leave the objects made so far in the members; initialize calls teardown to release
// them.
QV_Status QV_HALOutputUnit::connectContext()
{
    _mainloop = pa_threaded_mainloop_new();
    if (!_mainloop)
        return kServerNotRunning;
    _context = pa_context_new(pa_threaded_mainloop_get_api(_mainloop), "Quaverly");
    if (!_context)
        return kServerNotRunning;
    pa_context_set_state_callback(_context, &QV_HALOutputUnit::onContextState, this);
    // With no autospawn a missing server is reported as a failure instead of being launched. The
    // thread is not running yet, so no lock is needed here.
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return kServerNotRunning;
    if (pa_threaded_mainloop_start(_mainloop) < 0)
        return kServerNotRunning;
    pa_threaded_mainloop_lock(_mainloop);
    armDeadline();
    pa_context_state_t state;
    // Waiting releases the lock while asleep, so the callbacks can run. Any signal may wake it,
    // hence the state is read again each time; a failed or terminated context ends the loop as the
    // deadline does.
    while ((state = pa_context_get_state(_context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) && !_deadlinePassed)
        pa_threaded_mainloop_wait(_mainloop);
    disarmDeadline();
    pa_threaded_mainloop_unlock(_mainloop);
    return state == PA_CONTEXT_READY ? QVStatus::noErr : kServerNotRunning;
}

QV_Status QV_HALOutputUnit::connectStream()
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(kSampleRate), uint8_t(kChannels)};
    pa_threaded_mainloop_lock(_mainloop);
    _stream = pa_stream_new(_context, "Quaverly playback", &spec, nullptr);
    if (!_stream) {
        pa_threaded_mainloop_unlock(_mainloop);
        return kStreamFailed;
    }
    pa_stream_set_state_callback(_stream, &QV_HALOutputUnit::onStreamState, this);
    pa_stream_set_write_callback(_stream, &QV_HALOutputUnit::onWriteRequest, this);
    pa_stream_set_underflow_callback(_stream, &QV_HALOutputUnit::onUnderflow, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // 20 ms at 44100 Hz is 882 frames of 8 bytes, 7056 bytes. The fields set to -1 are left for
    // the server to choose.
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyMs * PA_USEC_PER_MSEC, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // No device name: the stream plays to the default sink. It starts corked (stopped).
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    int result = pa_stream_connect_playback(_stream, nullptr, &attr, flags, nullptr, nullptr);
    // If the connect call is refused the loop is skipped and this initial value makes the method
    // return kStreamFailed.
    pa_stream_state_t state = PA_STREAM_FAILED;
    armDeadline();
    if (result >= 0)
        while ((state = pa_stream_get_state(_stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state) && !_deadlinePassed)
            pa_threaded_mainloop_wait(_mainloop);
    disarmDeadline();
    pa_threaded_mainloop_unlock(_mainloop);
    return state == PA_STREAM_READY ? QVStatus::noErr : kStreamFailed;
}

QV_Status QV_HALOutputUnit::initialize()
{
    if (_initialized)
        return QVStatus::noErr;
    // Sized here for the largest slice, so that renderSlice needs no allocation on the server
    // thread.
    for (auto& channel : _planar)
        channel.assign(kSliceFrames, 0.0f);
    QV_Status status = connectContext();
    if (status == QVStatus::noErr)
        status = connectStream();
    if (status != QVStatus::noErr) {
        teardown();
        return status;
    }
    _initialized = true;
    return QVStatus::noErr;
}

// Copes with a half-built unit, since each object is checked before use. The thread is stopped
// first, and without the lock, because stopping waits for it to finish; after that the rest can go
// without locking. The main loop goes last because the stream and context still use it while
// disconnecting.
void QV_HALOutputUnit::teardown()
{
    if (_mainloop)
        pa_threaded_mainloop_stop(_mainloop);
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

// The caller holds the lock or is on the server thread. Waiting is not possible on that thread, as
// it is the one that must process the answer. Without waiting, dropping the reference does not
// cancel the request.
void QV_HALOutputUnit::setCorked(bool corked, bool wait)
{
    pa_operation* op = pa_stream_cork(_stream, corked ? 1 : 0, wait ? &QV_HALOutputUnit::onSuccess : nullptr, this);
    if (!op)
        return;
    while (wait && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(_mainloop);
    pa_operation_unref(op);
}

QV_Status QV_HALOutputUnit::start()
{
    if (!_initialized)
        return QVAudioUnitStatus::uninitialized;
    // The server thread must not take the lock itself. Clearing the pending cork lets a start that
    // follows a stop within the same callback keep the stream playing.
    if (pa_threaded_mainloop_in_thread(_mainloop)) {
        _gate.open();
        _corkAfterRender = false;
        setCorked(false, false);
        return QVStatus::noErr;
    }
    pa_threaded_mainloop_lock(_mainloop);
    // Opened before uncorking, so the first requests that follow get rendered audio and not
    // silence.
    _gate.open();
    setCorked(false, false);
    pa_threaded_mainloop_unlock(_mainloop);
    return QVStatus::noErr;
}

QV_Status QV_HALOutputUnit::stop()
{
    if (!_initialized) {
        _gate.close();
        return QVStatus::noErr;
    }
    if (pa_threaded_mainloop_in_thread(_mainloop)) {
        // Inside the server's thread (the end of a song): mark stopped now, cork after the call.
        _gate.close();
        _corkAfterRender = true;
        return QVStatus::noErr;
    }
    // Holding the lock keeps the server's thread out of its callbacks, so once the gate is
    // closed here no render call is running and none will start.
    pa_threaded_mainloop_lock(_mainloop);
    _gate.close();
    setCorked(true, false);
    pa_threaded_mainloop_unlock(_mainloop);
    return QVStatus::noErr;
}

bool QV_HALOutputUnit::isRunning() const
{
    return _gate.isOpen();
}

// Takes at most kSliceFrames frames, the size of the planar buffers. A closed gate or a failed
// render writes silence, so the server's buffer is filled either way.
void QV_HALOutputUnit::renderSlice(uint32_t frames, float* interleaved)
{
    QV_AudioBufferList list;
    list.mNumberBuffers = kChannels;
    for (int ch = 0; ch < kChannels; ++ch)
        list.mBuffers[ch] = {1, uint32_t(frames * sizeof(float)), _planar[ch].data()};
    bool rendered = false;
    if (_gate.enter()) {
        QV_AudioUnitRenderActionFlags flags = 0;
        QV_AudioTimeStamp stamp{double(_sampleTime)};
        const auto began = std::chrono::steady_clock::now();
        rendered = render(&flags, &stamp, frames, &list) == QVStatus::noErr;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // 512 frames last about 11.6 ms, so a call that took 2.9 ms scores 0.25; above 1 it is
        // slower than real time.
        const double ratio = took / (double(frames) / kSampleRate);
        if (ratio > _worstCallVsPeriod.load(std::memory_order_relaxed))
            _worstCallVsPeriod.store(ratio, std::memory_order_relaxed);
        // Advances even when the render failed, but stands still while the gate is closed.
        _sampleTime += frames;
    }
    _gate.leave();
    for (uint32_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = rendered ? _planar[0][i] : 0.0f;
        interleaved[2 * i + 1] = rendered ? _planar[1][i] : 0.0f;
    }
}

void QV_HALOutputUnit::raiseThreadPriority()
{
    // The server's thread renders the chain: give it real-time scheduling where the system
    // allows it (otherwise it keeps its normal priority), so busy decoding threads cannot make
    // it miss a request.
    if (_priorityRaised)
        return;
    // Set before the attempt, so a system that refuses is not asked again on each request.
    _priorityRaised = true;
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void QV_HALOutputUnit::writeRequest(size_t bytes)
{
    raiseThreadPriority();
    while (bytes >= kBytesPerFrame) {
        void* buffer = nullptr;
        size_t size = bytes;
        // The server may hand out less than was asked for, changing size, so the outer loop goes
        // on until the request is met.
        if (pa_stream_begin_write(_stream, &buffer, &size) < 0 || !buffer)
            return;
        size -= size % kBytesPerFrame;
        // A buffer too small for one frame is given back, since going on with size 0 would loop
        // forever.
        if (size == 0) {
            pa_stream_cancel_write(_stream);
            return;
        }
        auto* out = static_cast<float*>(buffer);
        const uint32_t frames = uint32_t(size / kBytesPerFrame);
        // A request of 882 frames becomes slices of 512 and 370. If a render call stops the unit,
        // the slices after it are silent.
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(kSliceFrames, frames - done);
            renderSlice(n, out + 2 * size_t(done));
            done += n;
        }
        pa_stream_write(_stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= size;
    }
    if (_corkAfterRender) {
        _corkAfterRender = false;
        // The gate is checked again because the unit may have been started since the stop, and
        // corking then would silence it.
        if (!_gate.isOpen())
            setCorked(true, false);
    }
}

QString QV_HALOutputUnit::sinkName() const
{
    if (!_stream)
        return {};
    pa_threaded_mainloop_lock(_mainloop);
    const char* name = pa_stream_get_device_name(_stream);
    // Copied while the lock is held, because the string belongs to the stream. Taking the lock
    // also means this must not be called on the server thread.
    QString result = name ? QString::fromUtf8(name) : QString();
    pa_threaded_mainloop_unlock(_mainloop);
    return result;
}
