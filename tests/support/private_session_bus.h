#pragma once
// A D-Bus session bus of the test's own (a dbus-daemon started for it and stopped with it), and
// a real command-line client talking to it. The client is waited for with the event loop
// running, so a service inside the test process can answer it.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qvtest {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start.
    QString address() const { return _address; }
    bool isRunning() const { return !_address.isEmpty(); }

private:
    QProcess _daemon;
    QString _address;
};

struct ClientResult {
    bool finished = false;
    int exitCode = -1;
    QString output;  // stdout
    QString errors;  // stderr
};

// Runs `gdbus ARGS` against the bus at address and waits up to timeoutMs with events processed.
ClientResult runGdbus(const QString& address, const QStringList& args, int timeoutMs = 10000);

} // namespace qvtest
