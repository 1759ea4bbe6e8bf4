#include "app/QV_SingleInstance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
}

QString QV_SingleInstance::defaultServerName()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QByteArray digest = QCryptographicHash::hash(config.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    const QString name = QStringLiteral("quaverly-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
    // The user's own runtime folder when there is one: in the shared temporary folder another
    // user could take the name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime + QLatin1Char('/') + name : name;
}

QV_SingleInstance::QV_SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), _serverName(serverName)
{
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &QV_SingleInstance::onNewConnection);
}

bool QV_SingleInstance::activateRunningInstance(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(timeoutMs);
    // Wait for the running instance to take the request, so it is not lost with this process.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool QV_SingleInstance::listen()
{
    if (_server.listen(_serverName))
        return true;
    // Taken: either a crashed instance left its socket behind, or another start got there
    // between our look and now. Only a socket nobody answers on is removed.
    QLocalSocket probe;
    probe.connectToServer(_serverName);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(_serverName);
    return _server.listen(_serverName);
}

void QV_SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readAll();
            if (request.contains("activate")) {
                socket->write("ok\n");
                socket->flush();
                emit activationRequested();
            }
        });
    }
}
