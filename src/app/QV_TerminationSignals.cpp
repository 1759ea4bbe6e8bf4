/*
 * Carries a termination signal from the handler to the event loop over a socket pair: onSignal()
 * writes to end 0, readSignal() empties end 1 and quits. The pair and the handlers belong to the
 * process and outlive the object that set them up. A signal that arrives before the event loop
 * runs waits in the socket until it does.
 */
#include "app/QV_TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// -1 means not opened yet; openSockets() tests the first entry to run its setup once.
int signalSockets[2] = {-1, -1};

void onSignal(int number)
{
    // Only async-signal-safe calls here: one write, errno preserved.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t n = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

bool openSockets()
{
    if (signalSockets[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return false;
    // A full socket must never block the handler.
    ::fcntl(signalSockets[0], F_SETFL, ::fcntl(signalSockets[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(signalSockets[1], F_SETFL, ::fcntl(signalSockets[1], F_GETFL) | O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls such as read() resume where they can, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    return true;
}

} // namespace

QV_TerminationSignals::QV_TerminationSignals(QObject* parent) : QObject(parent)
{
    if (!openSockets()) {
        qWarning("Quaverly: cannot watch for termination signals: %s", strerror(errno));
        return;
    }
    _notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QV_TerminationSignals::readSignal);
}

QV_TerminationSignals::~QV_TerminationSignals() = default;

void QV_TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    int received = 0;
    // Empties the socket so the notifier does not fire again for the same signals; several at once
    // make one quit. Signal numbers start at 1, so 0 can stand for nothing received.
    while (::read(signalSockets[1], &byte, 1) == 1)
        received = byte;
    if (received)
        QCoreApplication::quit();
}
