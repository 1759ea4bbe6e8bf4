/*
 * Queues folder events in the kernel from construction on; takeArrivals drains that queue without
 * waiting.
 */
#include "support/file_events.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace qvtest {

FileEvents::FileEvents(const QString& folder)
{
    _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd >= 0)
        inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
}

FileEvents::~FileEvents()
{
    if (_fd >= 0)
        ::close(_fd);
}

QStringList FileEvents::takeArrivals()
{
    QStringList names;
    alignas(inotify_event) char buffer[16384];
    // The descriptor is non-blocking, so read() returns -1 once the queue is empty and the loop
    // ends.
    for (;;) {
        const ssize_t n = ::read(_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0)
                names.append(QString::fromLocal8Bit(event->name));
            // Records vary in size: len counts the name with its padding.
            p += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

} // namespace qvtest
