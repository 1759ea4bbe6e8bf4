#include "platform/audio/QV_ThreadPriority.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kRealtimePriority = 4; // below the sound servers' own threads (PulseAudio 5, PipeWire 88)
// Where real time is refused, the highest ordinary priority the system grants (rtkit's limit is
// -15 by default). Measured with eight threads decoding on a loaded machine: the longest render
// call, waits included, took 2.5-2.8 periods at normal priority and 1.0 at -15.
constexpr int kHighNice = -15;
// rtkit only serves processes that cap their real-time CPU time; 200 ms keeps a runaway
// render loop from freezing the machine.
constexpr rlim_t kRealtimeTimeLimitUsec = 200'000;

// Asks the desktop's real-time service (rtkit) on the system bus to `method` the thread.
template <typename Priority>
bool viaSystemService(const QString& method, pid_t thread, Priority priority)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.RealtimeKit1"),
                                                       QStringLiteral("/org/freedesktop/RealtimeKit1"),
                                                       QStringLiteral("org.freedesktop.RealtimeKit1"), method);
    call << quint64(thread) << priority;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool realtimeViaSystemService(pid_t thread)
{
    rlimit limit{kRealtimeTimeLimitUsec, kRealtimeTimeLimitUsec};
    setrlimit(RLIMIT_RTTIME, &limit);
    return viaSystemService(QStringLiteral("MakeThreadRealtime"), thread, quint32(kRealtimePriority));
}

void raisePriority(pid_t thread)
{
    for (int nice = kHighNice; nice < 0; nice += 5)
        if (setpriority(PRIO_PROCESS, id_t(thread), nice) == 0)
            return;
    viaSystemService(QStringLiteral("MakeThreadHighPriority"), thread, qint32(kHighNice));
}
} // namespace

bool qvMakeThreadRealtime(pid_t thread)
{
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    if (sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0 || realtimeViaSystemService(thread))
        return true;
    raisePriority(thread);
    return false;
}

pid_t qvCurrentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

void qvLowerCurrentThreadPriority()
{
    // On Linux a thread id given with PRIO_PROCESS changes that thread alone, not the whole
    // process.
    setpriority(PRIO_PROCESS, id_t(qvCurrentThreadId()), 10);
}

int qvCurrentCore()
{
    return sched_getcpu();
}

int qvLeaveCores(const cpu_set_t& taken)
{
    const int core = sched_getcpu();
    if (core < 0 || !CPU_ISSET(core, &taken))
        return core;
    cpu_set_t anywhere;
    if (sched_getaffinity(0, sizeof anywhere, &anywhere) != 0)
        return core;
    cpu_set_t elsewhere;
    CPU_XOR(&elsewhere, &anywhere, &taken);
    CPU_AND(&elsewhere, &elsewhere, &anywhere);
    if (CPU_COUNT(&elsewhere) == 0)
        return core; // every core is taken: this one is as good as any
    if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0) // moves the thread at once
        sched_setaffinity(0, sizeof anywhere, &anywhere);
    return sched_getcpu();
}
