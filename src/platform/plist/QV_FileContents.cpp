#include "platform/plist/QV_FileContents.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindOfNonRegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO (named pipe), not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a regular file");
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QV_FileContents::QV_FileContents(const QString& path)
{
    // Non-blocking, so that a FIFO at the path does not wait here for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        _error = errnoText(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        _error = errnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        _error = kindOfNonRegularFile(info.st_mode);
    } else if (info.st_size > 0) {
        readAll(fd, size_t(info.st_size));
    }
    ::close(fd);
}

// Reads up to the size the file had when it was opened: a file that shrinks meanwhile gives
// what it still holds, one that grows gives its first expectedSize bytes.
void QV_FileContents::readAll(int fd, size_t expectedSize)
{
    // The descriptor was opened non-blocking for the FIFO check; a regular file reads in full.
    _data = static_cast<char*>(std::malloc(expectedSize));
    if (!_data) {
        _error = errnoText(ENOMEM);
        return;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    while (_size < expectedSize) {
        const ssize_t got = ::read(fd, _data + _size, expectedSize - _size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            _error = errnoText(errno);
            std::free(_data);
            _data = nullptr;
            _size = 0;
            return;
        }
        if (got == 0)
            break;
        _size += size_t(got);
    }
}

QV_FileContents::~QV_FileContents()
{
    std::free(_data);
}
