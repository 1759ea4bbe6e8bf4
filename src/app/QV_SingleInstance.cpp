#include "app/QV_SingleInstance.h"

#include "app/QV_InstanceName.h"
#include "platform/workspace/QV_NativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

#include <poll.h>
#include <unistd.h>

// The request is a few lines: "open PATH" for every file or folder to open (the path's bytes
// percent-encoded, so any file name, even one with a line break, arrives whole), then "activate".
namespace {
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kOpen = QByteArrayLiteral("open ");
// A request longer than this is no later start of ours: the connection is dropped.
constexpr qsizetype kMaxRequestBytes = 1 << 20;
}

QString QV_SingleInstance::defaultServerName()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString name = QString::fromStdString(qvInstanceName(getuid(), QFile::encodeName(config).toStdString()));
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

bool QV_SingleInstance::activateRunningInstance(const QStringList& pathsToOpen, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray request;
    for (const QString& path : pathsToOpen)
        request += kOpen + QFile::encodeName(path).toPercentEncoding() + '\n';
    request += kActivate + '\n';
    socket.write(request);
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
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending] { readRequest(socket, *pending); });
        // A later start writes its request as soon as it connects: it is usually there already,
        // and taken now rather than on the event loop's next turn.
        if (hasArrived(socket))
            socket->waitForReadyRead(0);
    }
}

bool QV_SingleInstance::hasArrived(QLocalSocket* socket)
{
    pollfd readable{int(socket->socketDescriptor()), POLLIN, 0};
    return ::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN);
}

void QV_SingleInstance::readRequest(QLocalSocket* socket, QByteArray& pending)
{
    pending += socket->readAll();
    if (pending.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    if (takeRequestLines(pending)) {
        socket->write("ok\n");
        socket->flush();
        emit activationRequested();
    }
}

bool QV_SingleInstance::takeRequestLines(QByteArray& pending)
{
    // Nothing is taken until the activation line has arrived: the request may come in pieces.
    const QByteArray activateLine = kActivate + '\n';
    if (!pending.startsWith(activateLine) && !pending.contains('\n' + activateLine))
        return false;
    QStringList paths;
    bool activate = false;
    qsizetype end;
    while (!activate && (end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (line.startsWith(kOpen))
            paths << QV_NativePath(QByteArray::fromPercentEncoding(line.mid(kOpen.size()))).storedText();
        else if (line == kActivate)
            activate = true;
    }
    // Paths come before the activation line, so they are handed on together with it; an
    // older start that sends only "activate" still brings the window forward.
    if (activate && !paths.isEmpty())
        emit openRequested(paths);
    return activate;
}
