#pragma once
// Watches the kernel's mount table (libmount's monitor, on a socket notifier in the main
// thread's event loop) and posts QVWorkspaceDidMount or QVWorkspaceDidUnmount on the default
// notification centre when a file system is mounted or unmounted (both when a change does both).
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QSocketNotifier;
struct libmnt_monitor;

class QV_MountMonitor : public QObject {
    Q_OBJECT
public:
    // The program's one monitor, started on first use (main thread).
    static QV_MountMonitor& shared();

    explicit QV_MountMonitor(QObject* parent = nullptr);
    ~QV_MountMonitor() override;

    // Whether the monitor is watching (false when libmount could not be set up).
    bool isRunning() const { return _monitor != nullptr; }
    // The mount points now in the table.
    static QSet<QString> currentMountPoints();

    // Compares the table with the last one seen and posts what changed (also what the socket
    // notifier runs).
    void checkMountTable();

private:
    void mountTableChanged();

    libmnt_monitor* _monitor = nullptr;
    std::unique_ptr<QSocketNotifier> _notifier;
    QSet<QString> _mountPoints;
};
