/*
 * Turns changes in the kernel's mount table into mount and unmount notifications. The socket
 * notifier wakes mountTableChanged(), which drains the libmount monitor and starts the settle
 * timer; when that runs out, checkMountTable() reads the table afresh and compares it with the set
 * kept from the last look.
 */
#include "platform/workspace/QV_MountMonitor.h"

#include "platform/notifications/QV_NotificationCenter.h"

#include <QFile>
#include <QSocketNotifier>

#include <libmount/libmount.h>

QV_MountMonitor& QV_MountMonitor::shared()
{
    static QV_MountMonitor* monitor = new QV_MountMonitor(); // lives until the process ends
    return *monitor;
}

QV_MountMonitor::QV_MountMonitor(QObject* parent) : QObject(parent)
{
    // The starting set is read before watching begins, so file systems that are already mounted
    // are not posted as new.
    _mountPoints = currentMountPoints();
    _settle.setSingleShot(true);
    _settle.setInterval(settleMs);
    connect(&_settle, &QTimer::timeout, this, &QV_MountMonitor::checkMountTable);
    libmnt_monitor* monitor = mnt_new_monitor();
    if (!monitor)
        return;
    // The kernel's own table: every mount and unmount, whoever made it.
    if (mnt_monitor_enable_kernel(monitor, 1) != 0) {
        mnt_unref_monitor(monitor);
        return;
    }
    int fd = mnt_monitor_get_fd(monitor);
    if (fd < 0) {
        mnt_unref_monitor(monitor);
        return;
    }
    _monitor = monitor;
    _notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { mountTableChanged(); });
}

QV_MountMonitor::~QV_MountMonitor()
{
    // The notifier watches a descriptor that belongs to the monitor, so it has to go first.
    _notifier.reset();
    if (_monitor)
        mnt_unref_monitor(_monitor);
}

QSet<QString> QV_MountMonitor::currentMountPoints()
{
    QSet<QString> points;
    libmnt_table* table = mnt_new_table_from_file("/proc/self/mountinfo");
    if (!table)
        return points;
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (iter && mnt_table_next_fs(table, iter, &fs) == 0) {
        // The same point can be mounted over more than once; count each stacking separately.
        QString target = QFile::decodeName(mnt_fs_get_target(fs));
        // Two mounts on "/mnt" become "/mnt" and "/mnt#2". When one goes, "/mnt#2" drops out of
        // the set and the change still shows.
        QString key = target;
        for (int n = 2; points.contains(key); ++n)
            key = target + QLatin1Char('#') + QString::number(n);
        points.insert(key);
    }
    mnt_free_iter(iter);
    mnt_unref_table(table);
    return points;
}

void QV_MountMonitor::mountTableChanged()
{
    // Take every pending change so the descriptor stops reporting readable.
    const char* file = nullptr;
    int type = 0;
    while (mnt_monitor_next_change(_monitor, &file, &type) == 0) {
    }
    // Starting a running timer begins its wait again, so the comparison runs only after the
    // changes pause.
    _settle.start();
}

void QV_MountMonitor::checkMountTable()
{
    QSet<QString> now = currentMountPoints();
    bool mounted = !(now - _mountPoints).isEmpty();
    bool unmounted = !(_mountPoints - now).isEmpty();
    // Stored before posting, so a check made from an observer compares with the current table.
    _mountPoints = now;
    auto& center = QV_NotificationCenter::defaultCenter();
    if (mounted)
        center.post(QVWorkspaceDidMount);
    if (unmounted)
        center.post(QVWorkspaceDidUnmount);
}
