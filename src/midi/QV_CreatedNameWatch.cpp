/*
 * Empties the inotify queue when the notifier fires, reports a wanted name once per look, then
 * keeps the notifier off until a single-shot timer turns it on again. When setup fails the
 * constructor stops early, so there is no notifier and created() is never emitted.
 */
#include "midi/QV_CreatedNameWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr int kRestMs = 1000;
}

QV_CreatedNameWatch::QV_CreatedNameWatch(const QString& folder, const QStringList& names, QObject* parent)
    : QObject(parent), _names(names)
{
    _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0)
        return;
    _watch = inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    if (_watch < 0)
        return;
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &QV_CreatedNameWatch::readEvents);
    _rest.setSingleShot(true);
    _rest.setInterval(kRestMs);
    connect(&_rest, &QTimer::timeout, this, [this] { _notifier->setEnabled(true); });
}

QV_CreatedNameWatch::~QV_CreatedNameWatch()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed one.
    _notifier.reset();
    if (_fd >= 0)
        ::close(_fd);
}

void QV_CreatedNameWatch::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    QStringList seen;
    for (;;) {
        const ssize_t got = ::read(_fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len counts the name's padding too: a 16-byte header with len 16 puts the next event
            // 32 bytes on.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0)
                continue;
            const QString name = QFile::decodeName(event->name);
            if (_names.contains(name) && !seen.contains(name))
                seen << name;
        }
    }
    // Unread events keep the descriptor readable, so those queued during the rest fire the
    // notifier once it is enabled again.
    _notifier->setEnabled(false);
    _rest.start();
    for (const QString& name : seen)
        emit created(name);
}
