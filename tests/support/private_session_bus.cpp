/*
 * Starts a dbus-daemon in the constructor and keeps the address it prints, so an empty address
 * stands for a failed start. runGdbus hands such an address to a gdbus child through its
 * environment and returns the exit code with both output streams. The destructor asks the daemon
 * to end and kills it after three seconds.
 */
#include "support/private_session_bus.h"

#include <QProcessEnvironment>
#include <QTest>

namespace qvtest {

PrivateSessionBus::PrivateSessionBus()
{
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(5000))
        return;
    // The address is one line that may arrive in pieces, so reading goes on until a newline, the
    // daemon's exit or five seconds without data.
    QByteArray line;
    while (!line.contains('\n') && _daemon.state() == QProcess::Running && _daemon.waitForReadyRead(5000))
        line += _daemon.readAllStandardOutput();
    _address = QString::fromUtf8(line).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (_daemon.state() == QProcess::NotRunning)
        return;
    _daemon.terminate();
    if (!_daemon.waitForFinished(3000)) {
        _daemon.kill();
        _daemon.waitForFinished(3000);
    }
}

ClientResult runGdbus(const QString& address, const QStringList& args, int timeoutMs)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    client.setProcessEnvironment(env);
    client.start(QStringLiteral("gdbus"), args);
    ClientResult result;
    // A client that cannot start leaves the defaults: finished false, exitCode -1.
    if (!client.waitForStarted(5000))
        return result;
    result.finished = QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, timeoutMs);
    if (!result.finished) {
        client.kill();
        client.waitForFinished(1000);
    }
    result.exitCode = client.exitCode();
    result.output = QString::fromUtf8(client.readAllStandardOutput());
    result.errors = QString::fromUtf8(client.readAllStandardError());
    return result;
}

} // namespace qvtest
