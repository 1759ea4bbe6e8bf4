#include "platform/threads/QV_ThreadRules.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace QV_ThreadRules {

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {
std::atomic<int> broken{0};
}

int brokenCount() { return broken.load(); }

void reportBroken(const char* where, const char* rule)
{
    Q_ASSERT_X(false, where, rule);
    broken.fetch_add(1);
    // Release builds go on; each broken place is named once, so a loop cannot flood the log.
    static QMutex lock;
    static QSet<QString> reported;
    const QString key = QString::fromUtf8(where) + QLatin1Char('|') + QString::fromUtf8(rule);
    QMutexLocker locked(&lock);
    if (reported.contains(key))
        return;
    reported.insert(key);
    std::fprintf(stderr, "Quaverly: thread rule broken: %s %s\n", where, rule);
}

} // namespace QV_ThreadRules
