#include "support/private_jack_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <jack/jack.h>

namespace qvtest {

namespace {

void quiet(const char*) {}

bool serverAnswers(const QString& name)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status;
    jack_client_t* client = jack_client_open("qvtest-probe", jack_options_t(JackNoStartServer | JackServerName),
                                             &status, name.toUtf8().constData());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

} // namespace

PrivateJackServer::PrivateJackServer(int periodFrames)
    : _name(QStringLiteral("qvtest-%1").arg(QCoreApplication::applicationPid())), _period(periodFrames),
      _savedServer(qgetenv("JACK_DEFAULT_SERVER")), _hadServer(qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"))
{
    qputenv("JACK_DEFAULT_SERVER", _name.toUtf8());
    // The desktop's device reservation over D-Bus is for sound cards; the dummy driver has none.
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
}

PrivateJackServer::~PrivateJackServer()
{
    stop();
    if (_hadServer)
        qputenv("JACK_DEFAULT_SERVER", _savedServer);
    else
        qunsetenv("JACK_DEFAULT_SERVER");
}

bool PrivateJackServer::start()
{
    _jackd.setProcessChannelMode(QProcess::MergedChannels);
    _jackd.setStandardOutputFile(QProcess::nullDevice());
    // Real-time threads where the system allows them, and a long client timeout: on a machine
    // busy with other work a client that misses a cycle would otherwise be dropped by the server.
    _jackd.start(QStringLiteral("jackd"), {QStringLiteral("-R"), QStringLiteral("-t"), QStringLiteral("5000"), QStringLiteral("-n"), _name,
                                           QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                           QStringLiteral("48000"), QStringLiteral("-p"), QString::number(_period)});
    if (!_jackd.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (serverAnswers(_name))
            return true;
        if (_jackd.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

void PrivateJackServer::stop()
{
    if (_jackd.state() == QProcess::NotRunning)
        return;
    _jackd.terminate();
    if (!_jackd.waitForFinished(5000)) {
        _jackd.kill();
        _jackd.waitForFinished(2000);
    }
}

} // namespace qvtest
