/*
 * Queries and changes the sound server's default sink, and calls registered listeners when that
 * sink changes. A single connection is made on first need and kept; its PulseAudio thread runs the
 * callbacks, while the calling threads send requests under the mainloop lock and sleep until a
 * callback signals them. The sink name last seen and the listener list are shared between both
 * sides, so they are touched with that lock held. A lost connection is not replaced by the
 * ordinary calls: reconnectIfLost must run, and it carries the listeners over to a new connection.
 */
#include "platform/audio/QV_AudioHardware.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr QV_Status kServerNotRunning = qvFourCC("stop");
// In microseconds: 3'000'000 is three seconds.
constexpr uint64_t kConnectTimeoutUsec = 3'000'000;
}

// One connection of our own to the sound server, used for the server's properties and for the
// subscription that reports default-sink changes. Its callbacks run on its thread.
struct QV_AudioHardware::Connection {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    std::vector<Listener> listeners;
    std::string defaultSink;     // the default sink as last seen
    bool subscribed = false;

    struct Query {
        Connection* connection;
        std::string name;
        bool done = false;
        bool success = false;
    };

    // Wakes connect() on each state change, and also a waiting ask(): when the connection fails
    // its pending operation is cancelled, and without this signal the wait would go on.
    static void onState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Connection*>(self)->mainloop, 0);
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* query)
    {
        auto* q = static_cast<Query*>(query);
        // A failed request arrives with null info; the name then stays empty but the query still
        // counts as done.
        if (info && info->default_sink_name)
            q->name = info->default_sink_name;
        q->done = true;
        pa_threaded_mainloop_signal(q->connection->mainloop, 0);
    }

    static void onSuccess(pa_context*, int success, void* query)
    {
        auto* q = static_cast<Query*>(query);
        q->success = success != 0;
        q->done = true;
        pa_threaded_mainloop_signal(q->connection->mainloop, 0);
    }

    // After a server 'change' event: tell the listeners only when the default sink really moved.
    static void onServerInfoAfterChange(pa_context*, const pa_server_info* info, void* self)
    {
        auto* c = static_cast<Connection*>(self);
        // Server events also come for changes other than the default sink, so an unchanged name
        // ends here and the listeners stay quiet.
        if (!info || !info->default_sink_name || c->defaultSink == info->default_sink_name)
            return;
        c->defaultSink = info->default_sink_name;
        // Listeners run on the mainloop's thread with its lock held, so they must not call back
        // into methods here that take the lock, nor block for long.
        for (const Listener& listener : c->listeners)
            listener();
    }

    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        // The event says only that something changed, so the name has to be asked for. Waiting is
        // impossible on this thread; the answer comes in a second callback, and dropping our
        // reference does not cancel the request.
        if (pa_operation* op = pa_context_get_server_info(context, &Connection::onServerInfoAfterChange, self))
            pa_operation_unref(op);
    }

    bool deadlinePassed = false;

    static void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* c = static_cast<Connection*>(self);
        c->deadlinePassed = true;
        pa_threaded_mainloop_signal(c->mainloop, 0);
    }

    bool connect()
    {
        mainloop = pa_threaded_mainloop_new();
        context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Quaverly devices");
        pa_context_set_state_callback(context, &Connection::onState, this);
        // The loop thread starts only after the context is set up, so no lock is needed up to
        // here. NOAUTOSPAWN keeps a mere query from launching a server.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(mainloop) < 0)
            return false;
        pa_threaded_mainloop_lock(mainloop);
        // A server that does not answer within a few seconds counts as absent.
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), kConnectTimeoutUsec);
        pa_time_event* deadline = api->time_new(api, &when, &Connection::onDeadline, this);
        pa_context_state_t state;
        // Waiting releases the lock so that callbacks can run. Any signal may end the wait, hence
        // the state and the deadline are checked again each time round.
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) && !deadlinePassed)
            pa_threaded_mainloop_wait(mainloop);
        // Freed while the lock is still held, because the loop thread works with the same event.
        api->time_free(deadline);
        pa_threaded_mainloop_unlock(mainloop);
        return state == PA_CONTEXT_READY;
    }

    // Lock held: starts a request with `start(query)` and waits for its answer. The answer is
    // kept on the heap rather than in the asking thread's stack frame, which the server's thread
    // would otherwise write into.
    template <typename Start>
    std::unique_ptr<Query> ask(Start start)
    {
        auto q = std::make_unique<Query>(Query{this, {}});
        if (pa_operation* op = start(q.get())) {
            // A lost connection ends the operation without calling back, so its state is tested
            // besides `done`; the query then keeps its defaults, an empty name and no success.
            while (!q->done && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_threaded_mainloop_wait(mainloop);
            pa_operation_unref(op);
        }
        return q;
    }

    std::string queryDefaultSink()
    {
        return ask([this](Query* q) { return pa_context_get_server_info(context, &Connection::onServerInfo, q); })->name;
    }

    ~Connection()
    {
        // The thread is stopped first, so no callback can run during the teardown, and the loop is
        // freed last because the context uses it. The lock must not be held here, as stopping
        // waits for the thread to end.
        if (mainloop)
            pa_threaded_mainloop_stop(mainloop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (mainloop)
            pa_threaded_mainloop_free(mainloop);
    }
};

QV_AudioHardware& QV_AudioHardware::shared()
{
    static QV_AudioHardware hardware;
    return hardware;
}

QV_AudioHardware::QV_AudioHardware() = default;

QV_AudioHardware::~QV_AudioHardware()
{
    delete _connection;
}

static bool ensureConnected(QV_AudioHardware::Connection*& connection)
{
    // Tells only that a connection was once made, not that it still works.
    if (connection)
        return true;
    auto* fresh = new QV_AudioHardware::Connection;
    if (!fresh->connect()) {
        delete fresh;
        return false;
    }
    // Stored only once ready, so after a failed attempt the pointer stays null and the next call
    // tries again.
    connection = fresh;
    return true;
}

QString QV_AudioHardware::defaultOutputDeviceName()
{
    if (!ensureConnected(_connection))
        return {};
    pa_threaded_mainloop_lock(_connection->mainloop);
    const std::string name = _connection->queryDefaultSink();
    pa_threaded_mainloop_unlock(_connection->mainloop);
    return QString::fromStdString(name);
}

QV_Status QV_AudioHardware::setDefaultOutputDevice(const QString& name)
{
    if (!ensureConnected(_connection))
        return kServerNotRunning;
    pa_threaded_mainloop_lock(_connection->mainloop);
    const QByteArray utf8 = name.toUtf8();
    const bool success = _connection->ask([&](Connection::Query* q) {
        return pa_context_set_default_sink(_connection->context, utf8.constData(), &Connection::onSuccess, q);
    })->success;
    pa_threaded_mainloop_unlock(_connection->mainloop);
    return success ? QVStatus::noErr : QVStatus::unspecified;
}

QV_Status QV_AudioHardware::addDefaultOutputDeviceListener(Listener listener)
{
    if (!ensureConnected(_connection))
        return kServerNotRunning;
    pa_threaded_mainloop_lock(_connection->mainloop);
    _connection->listeners.push_back(std::move(listener));
    if (!_connection->subscribed) {
        // The present name is recorded before subscribing, so that the first event is compared
        // with a real sink and not with an empty name.
        _connection->defaultSink = _connection->queryDefaultSink();
        pa_context_set_subscribe_callback(_connection->context, &Connection::onEvent, _connection);
        _connection->subscribed = _connection->ask([&](Connection::Query* q) {
            return pa_context_subscribe(_connection->context, PA_SUBSCRIPTION_MASK_SERVER, &Connection::onSuccess, q);
        })->success;
    }
    const bool subscribed = _connection->subscribed;
    pa_threaded_mainloop_unlock(_connection->mainloop);
    return subscribed ? QVStatus::noErr : kServerNotRunning;
}

void QV_AudioHardware::removeAllListeners()
{
    if (!_connection)
        return;
    pa_threaded_mainloop_lock(_connection->mainloop);
    _connection->listeners.clear();
    pa_threaded_mainloop_unlock(_connection->mainloop);
}

void QV_AudioHardware::reconnectIfLost()
{
    if (_connection) {
        pa_threaded_mainloop_lock(_connection->mainloop);
        const bool good = pa_context_get_state(_connection->context) == PA_CONTEXT_READY;
        std::vector<Listener> listeners;
        // Taken out under the lock, since the callbacks walk this list; the connection is deleted
        // only after unlocking.
        if (!good)
            listeners = std::move(_connection->listeners);
        pa_threaded_mainloop_unlock(_connection->mainloop);
        if (good)
            return;
        delete _connection;
        _connection = nullptr;
        for (Listener& listener : listeners)
            _waitingListeners.push_back(std::move(listener));
    }
    // Moved to a local list first, so that listeners which cannot be registered can be put back.
    // With no server the first call fails at i = 0 and the whole list waits for the next attempt;
    // with nothing waiting, no connection is opened.
    std::vector<Listener> waiting = std::move(_waitingListeners);
    _waitingListeners.clear();
    for (size_t i = 0; i < waiting.size(); ++i)
        if (addDefaultOutputDeviceListener(waiting[i]) != QVStatus::noErr) {
            _waitingListeners.assign(waiting.begin() + long(i), waiting.end());
            return;
        }
}
