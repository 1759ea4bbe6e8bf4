/*
 * Maps a file in the constructor and unmaps it in the destructor, so views from bytes() are valid
 * only while the object lives. An empty _error is what marks success: an empty file leaves _data
 * null and _size zero, yet counts as open.
 */
#include "platform/plist/QV_MappedFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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

QV_MappedFile::QV_MappedFile(const QString& path)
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
        // The check uses the opened descriptor, so it describes the very file that gets mapped.
        _error = kindOfNonRegularFile(info.st_mode);
    } else if (info.st_size > 0) {
        _size = size_t(info.st_size);
        // Populated at once: the reader walks every page, and one fault per page costs more.
        void* data = ::mmap(nullptr, _size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (data == MAP_FAILED) {
            _error = errnoText(errno);
            // Keeps bytes() from pairing a null pointer with a length.
            _size = 0;
        } else {
            // The mapping stays valid after the descriptor is closed below.
            _data = data;
            ::madvise(_data, _size, MADV_SEQUENTIAL);
        }
    }
    ::close(fd);
}

QV_MappedFile::~QV_MappedFile()
{
    // Null after an error or for an empty file, when there is nothing to unmap.
    if (_data)
        ::munmap(_data, _size);
}
