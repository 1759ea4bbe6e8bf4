#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (how a desktop session or a terminal ends a program) into an
// orderly quit of the event loop, so the settings files are written as at any other quit.
// The signal handler only writes the signal number to a socket pair; the main thread reads it
// through a QSocketNotifier and quits the application from there.
#include <QObject>

class QSocketNotifier;

class QV_TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (once per process; later instances share the first one's pipe).
    explicit QV_TerminationSignals(QObject* parent = nullptr);
    ~QV_TerminationSignals() override;

private:
    void readSignal();

    QSocketNotifier* _notifier = nullptr;
};
