// The mount monitor: a real mount and unmount (needs the superuser; skipped otherwise) arrive as
// the workspace notifications on the main thread.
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

struct Observed {
    int mounts = 0;
    int unmounts = 0;
    bool offMainThread = false;
};

class MountMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& center = QV_NotificationCenter::defaultCenter();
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
    monitor.checkMountTable();
    EXPECT_EQ(seen.mounts, 0);
    EXPECT_EQ(seen.unmounts, 0);
}

TEST_F(MountMonitorTest, ARealBindMountAndUnmountArriveOnTheMainThread)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs the superuser";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source = dir.path() + "/source", target = dir.path() + "/target";
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(QDir().mkpath(target));

    QV_MountMonitor monitor;
    ASSERT_TRUE(monitor.isRunning());
    if (mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not allowed here: " << strerror(errno);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.mounts == 1; }, 5000));
    EXPECT_EQ(seen.unmounts, 0);

    ASSERT_EQ(umount(QFile::encodeName(target).constData()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.unmounts == 1; }, 5000));
    EXPECT_EQ(seen.mounts, 1);
    EXPECT_FALSE(seen.offMainThread);
}

} // namespace
