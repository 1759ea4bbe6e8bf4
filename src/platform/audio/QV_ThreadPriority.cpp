/*
 * Asks the kernel for real-time scheduling directly and turns to the bus service only when that is
 * refused. Threads are named by kernel id throughout, so one thread can raise another.
 */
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
// rtkit only serves processes that cap their real-time CPU time; 200 ms keeps a runaway
// render loop from freezing the machine.
constexpr rlim_t kRealtimeTimeLimitUsec = 200'000;

bool viaSystemService(pid_t thread)
{
    // The limit covers the whole process and must be in place before the request, because rtkit
    // checks it. It is set only on this path.
    rlimit limit{kRealtimeTimeLimitUsec, kRealtimeTimeLimitUsec};
    setrlimit(RLIMIT_RTTIME, &limit);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.RealtimeKit1"),
                                                       QStringLiteral("/org/freedesktop/RealtimeKit1"),
                                                       QStringLiteral("org.freedesktop.RealtimeKit1"),
                                                       QStringLiteral("MakeThreadRealtime"));
    call << quint64(thread) << quint32(kRealtimePriority);
    // Blocks the caller for up to a second; an error reply or a timeout counts as refusal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace

bool qvMakeThreadRealtime(pid_t thread)
{
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    // SCHED_RESET_ON_FORK keeps threads and processes created by this thread from inheriting its
    // real-time priority.
    if (sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return true;
    return viaSystemService(thread);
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
