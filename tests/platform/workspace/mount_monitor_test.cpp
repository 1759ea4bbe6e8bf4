// The mount monitor: real mounts and unmounts (needs the superuser; skipped otherwise) arrive as
// the workspace notifications on the main thread, one per burst.
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/workspace/QV_MountMonitor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Filled by the observers. offMainThread is set and not cleared again, so one delivery on a wrong
// thread is still visible at the end of the test.
struct Observed {
    int mounts = 0;
    int unmounts = 0;
    bool offMainThread = false;
};

class MountMonitorTest : public ::testing::Test {
protected:
    // The observers are registered before the test body builds its monitor, so its first
    // notification is already counted.
    void SetUp() override
    {
        auto& center = QV_NotificationCenter::defaultCenter();
        // Captured by value in both observers, so each delivery is checked and not just the first.
        // It needs a running application object for qApp.
        auto check = [this] {
            if (QThread::currentThread() != qApp->thread())
                seen.offMainThread = true;
        };
        center.addObserver(&owner, QVWorkspaceDidMount, [this, check] { ++seen.mounts; check(); });
        center.addObserver(&owner, QVWorkspaceDidUnmount, [this, check] { ++seen.unmounts; check(); });
    }

    QObject owner;
    Observed seen;
};

TEST_F(MountMonitorTest, AnUnchangedTablePostsNothing)
{
    QV_MountMonitor monitor;
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_TRUE(QV_MountMonitor::currentMountPoints().contains("/"));
    // Asked for by hand with no mount in between, so a notification here would come from the check
    // itself.
    monitor.checkMountTable();
    EXPECT_EQ(seen.mounts, 0);
    EXPECT_EQ(seen.unmounts, 0);
}

TEST_F(MountMonitorTest, ARealBindMountAndUnmountArriveOnTheMainThread)
{
    // Being root is not always enough: a container may still refuse the call, which is why the
    // first mount below can skip as well.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs the superuser";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source = dir.path() + "/source", first = dir.path() + "/first", second = dir.path() + "/second";
    for (const QString& folder : {source, first, second})
        ASSERT_TRUE(QDir().mkpath(folder));

    // Built after the folders and before the mounts, so both mounts are changes it has to notice.
    QV_MountMonitor monitor;
    ASSERT_TRUE(monitor.isRunning());
    // Two mounts in a burst (as a stick with two partitions gives) arrive as one notification.
    QByteArray from = QFile::encodeName(source);
    if (mount(from.constData(), QFile::encodeName(first).constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not allowed here: " << strerror(errno);
    // The first mount has shown that mounting is allowed, so a refusal now is a failure and not a
    // reason to skip.
    ASSERT_EQ(mount(from.constData(), QFile::encodeName(second).constData(), nullptr, MS_BIND, nullptr), 0);
    // qWaitFor keeps the event loop running, which delivery on this thread may depend on, and
    // returns at the first notification.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.mounts > 0; }, 5000));
    // Three settling periods more give a surplus second notification time to arrive. Without this
    // wait a count of 1 would prove little.
    QTest::qWait(3 * QV_MountMonitor::settleMs);
    EXPECT_EQ(seen.mounts, 1);
    EXPECT_EQ(seen.unmounts, 0);

    // Both have to be unmounted before dir is destroyed, since a folder in use as a mount point
    // cannot be removed.
    ASSERT_EQ(umount(QFile::encodeName(first).constData()), 0);
    ASSERT_EQ(umount(QFile::encodeName(second).constData()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.unmounts > 0; }, 5000));
    QTest::qWait(3 * QV_MountMonitor::settleMs);
    EXPECT_EQ(seen.unmounts, 1);
    // The mount count is checked again, so an unmount reported as a mount would show up.
    EXPECT_EQ(seen.mounts, 1);
    EXPECT_FALSE(seen.offMainThread);
}

} // namespace
