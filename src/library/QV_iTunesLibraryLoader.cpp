/*
 * Holds one reading, filled by a background read, by a caller's own reading, or by a blocking read
 * on demand. Replacing or dropping it raises a generation number, which tells an older background
 * read's finish handler to stay silent. The replaced read itself runs on, its result unused.
 */
#include "library/QV_iTunesLibraryLoader.h"

#include "platform/defaults/QV_IAppsDomain.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/threads/QV_BackgroundPool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QString libraryPathInDomain()
{
    return QV_iTunesLibraryReading::libraryPath(
        QV_UserDefaults::standardUserDefaults().persistentDomainForName(QVIAppsDomainName));
}
} // namespace

QV_iTunesLibraryLoader::QV_iTunesLibraryLoader(QObject* parent) : QObject(parent) {}

const QV_iTunesLibraryReading& QV_iTunesLibraryLoader::reading()
{
    // result() blocks until the pool is done; clearing the future then makes isReading() false.
    if (_pending.isValid()) {
        _reading = _pending.result();
        _pending = {};
        _lookedFor = true;
    }
    // The flag is set even when no library was found, so a failed look is not repeated on the next
    // call.
    if (!_lookedFor) {
        _reading = QV_iTunesLibraryReading::read(libraryPathInDomain());
        _lookedFor = true;
    }
    return _reading;
}

void QV_iTunesLibraryLoader::readInBackground()
{
    forget();
    // The domain is a small file read here; the library itself is read on the pool.
    const QString path = libraryPathInDomain();
    _pending = QtConcurrent::run(qvBackgroundPool(), [path] { return QV_iTunesLibraryReading::read(path); });
    auto* watcher = new QFutureWatcher<QV_iTunesLibraryReading>(this);
    // Copied after forget() raised it, say to 5; a later useReading() makes it 6, and the handler
    // returns early.
    const quint64 generation = _generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A library chosen or forgotten meanwhile replaced this read: it is no longer news.
        if (generation != _generation)
            return;
        reading();
        emit libraryRead();
    });
    watcher->setFuture(_pending);
}

void QV_iTunesLibraryLoader::useReading(QV_iTunesLibraryReading reading)
{
    ++_generation;
    _pending = {};
    _reading = std::move(reading);
    _lookedFor = true;
}

void QV_iTunesLibraryLoader::forget()
{
    ++_generation;
    _pending = {};
    _reading = {};
    _lookedFor = false;
}
