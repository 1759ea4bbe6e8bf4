#pragma once
// One player per user and settings folder: the first start listens on a local socket; a later
// start finds it, hands it the songs it was given (if any), asks it to bring its main window
// forward, and ends instead of starting a second player over the same settings files.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

class QV_SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's name: per user and per configuration folder, so two users (or tests with
    // their own HOME) never meet.
    static QString defaultServerName();

    explicit QV_SingleInstance(const QString& serverName = defaultServerName(), QObject* parent = nullptr);

    // True when another instance answered, took the paths to open and was asked to come
    // forward; this start should end.
    bool activateRunningInstance(const QStringList& pathsToOpen = {}, int timeoutMs = 1000);
    // Starts listening for later starts (a stale socket left by a crash is removed first).
    // False when another instance is answering on the name after all: call
    // activateRunningInstance() again and end.
    bool listen();

signals:
    // A later start asked this instance to bring its main window forward.
    void activationRequested();
    // A later start was given these files or folders to open (sent before its activation), as
    // QV_NativePath's stored text, so a name that is not UTF-8 keeps its bytes.
    void openRequested(const QStringList& paths);

private:
    void onNewConnection();
    // Whether the connection's request (or part of it) waits to be read.
    static bool hasArrived(QLocalSocket* socket);
    void readRequest(QLocalSocket* socket, QByteArray& pending);
    // Handles the complete lines of one connection's request; true once it asked to activate.
    bool takeRequestLines(QByteArray& pending);

    QString _serverName;
    QLocalServer _server;
};
