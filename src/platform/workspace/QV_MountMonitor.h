#pragma once
// Watches the kernel's mount table (libmount's monitor, on a socket notifier in the main
// thread's event loop) and posts QVWorkspaceDidMount or QVWorkspaceDidUnmount on the default
// notification centre when a file system is mounted or unmounted (both when a change does both).
// A burst of changes (a stick with several partitions, a desktop's automounter) is looked at once,
// shortly after the last of them, so the folder outline is rebuilt once, not once per change.
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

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

    // How long after a change the table is compared.
    static constexpr int settleMs = 100;

private:
    void mountTableChanged();

    libmnt_monitor* _monitor = nullptr;
    std::unique_ptr<QSocketNotifier> _notifier;
    QSet<QString> _mountPoints;
    QTimer _settle;
};
