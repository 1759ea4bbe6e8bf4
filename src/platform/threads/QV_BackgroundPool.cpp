#include "platform/threads/QV_BackgroundPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

struct BackgroundPool : QThreadPool {
    BackgroundPool()
    {
        // At least two: a new scan must never wait behind one still going on a one-core machine.
        setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        setObjectName(QStringLiteral("background"));
    }
};

} // namespace

QThreadPool* qvBackgroundPool()
{
    // Destroyed at exit after waiting for its tasks, as Qt's global pool is.
    static BackgroundPool pool;
    return &pool;
}
