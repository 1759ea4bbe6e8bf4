#include "platform/audio/QV_ContainerInput.h"

#include "platform/audio/QV_StatusTable.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QV_Status statusOfFileType(mode_t mode)
{
    if (S_ISREG(mode))
        return QVStatus::noErr;
    return QVStatus::notReadable; // FIFO, socket, device node or folder: never block on one
}

// The descriptor of a regular file at name, or the failure's status.
QV_Status openRegularFile(const QByteArray& name, int* fd)
{
    if (name.isEmpty())
        return QVStatus::fileNotFound;
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return qvStatusFromErrno(errno);
    if (QV_Status s = statusOfFileType(info.st_mode); s != QVStatus::noErr)
        return s;
    if (info.st_size == 0)
        return QVStatus::endOfFile;
    // Non-blocking, so that a FIFO put in the file's place after the check cannot hold us.
    *fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (*fd < 0)
        return qvStatusFromErrno(errno);
    if (::fstat(*fd, &info) != 0)
        return qvStatusFromErrno(errno);
    if (QV_Status s = statusOfFileType(info.st_mode); s != QVStatus::noErr)
        return s;
    // A regular file never blocks; reads go back to blocking so they never return EAGAIN.
    const int flags = fcntl(*fd, F_GETFL);
    if (flags >= 0)
        fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
    return QVStatus::noErr;
}

} // namespace

QV_ContainerInput::~QV_ContainerInput()
{
    close();
}

QV_Status QV_ContainerInput::openFile(const QByteArray& nativePath, const Options& options)
{
    close();
    QV_Status status = openRegularFile(nativePath, &_fd);
    if (status == QVStatus::noErr)
        status = openDemuxer(nativePath, options, readFromDescriptor, seekDescriptor);
    if (status != QVStatus::noErr)
        close();
    return status;
}

QV_Status QV_ContainerInput::openSameFile(const QV_ContainerInput& original, const Options& options)
{
    close();
    if (original._fd < 0)
        return QVStatus::notOpen;
    // A new open of the descriptor's file, not a dup(): a dup would share the read position.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(original._fd);
    _fd = ::open(self.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat mine, theirs;
    QV_Status status = QVStatus::noErr;
    if (_fd < 0)
        status = qvStatusFromErrno(errno);
    else if (::fstat(_fd, &mine) != 0 || ::fstat(original._fd, &theirs) != 0 || mine.st_dev != theirs.st_dev ||
             mine.st_ino != theirs.st_ino || !S_ISREG(mine.st_mode))
        status = QVStatus::notReadable;
    if (status == QVStatus::noErr)
        status = openDemuxer(original._format ? QByteArray(original._format->url) : QByteArray(), options,
                             readFromDescriptor, seekDescriptor);
    if (status != QVStatus::noErr)
        close();
    return status;
}

QV_Status QV_ContainerInput::openData(const QByteArray& data, const Options& options)
{
    close();
    if (data.isEmpty())
        return QVStatus::endOfFile;
    _memory = data;
    _memoryAt = 0;
    const QV_Status status = openDemuxer(QByteArray(), options, readFromMemory, seekInMemory);
    if (status != QVStatus::noErr)
        close();
    return status;
}

QV_Status QV_ContainerInput::openDemuxer(const QByteArray& name, const Options& options,
                                         int (*read)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int))
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(size_t(options.readSize)));
    if (!buffer)
        return QVStatus::outOfMemory;
    _io = avio_alloc_context(buffer, options.readSize, 0, this, read, nullptr, seek);
    if (!_io) {
        av_free(buffer);
        return QVStatus::outOfMemory;
    }
    _format = avformat_alloc_context();
    if (!_format)
        return QVStatus::outOfMemory;
    _format->pb = _io;
    _format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* settings = nullptr;
    // What the file names besides itself is opened through this list (the file's own data comes
    // through _io).
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    // Some demuxers (WAV's, for PCM that may be a compressed stream in disguise) probe the first
    // packets' data for what it really holds, running every format probe over it at each doubling:
    // 2,500 packets by default, 4 ms of a load's start for a WAV. Eight packets (32 KB of a WAV)
    // hold dozens of frames of any stream in disguise. A second opener of the file probes one
    // packet and takes what the first found.
    av_dict_set(&settings, "max_probe_packets", options.knownFormat ? "1" : "8", 0);
    // The name only helps the format probe (by its suffix).
    const int err = avformat_open_input(&_format, name.constData(), options.knownFormat, &settings);
    av_dict_free(&settings);
    if (err < 0) {
        _format = nullptr; // freed by avformat_open_input on failure
        // No demuxer made sense of it (a misdetected probe ends in EINVAL or at the end of the data).
        return err == AVERROR_INVALIDDATA || err == AVERROR(EINVAL) || err == AVERROR_EOF
                   ? QVStatus::unsupportedFileType
                   : qvStatusFromAVError(err);
    }
    return QVStatus::noErr;
}

QV_FileWindow QV_ContainerInput::window() const
{
    return _memory.isEmpty() ? QV_FileWindow(_fd) : QV_FileWindow(_memory);
}

void QV_ContainerInput::close()
{
    if (_format)
        avformat_close_input(&_format);
    if (_io) {
        av_freep(&_io->buffer);
        avio_context_free(&_io);
    }
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _memory.clear();
    _memoryAt = 0;
}

bool QV_ContainerInput::isSeekable() const
{
    return _io && _io->seekable;
}

int QV_ContainerInput::readFromDescriptor(void* self, uint8_t* buffer, int size)
{
    const int fd = static_cast<QV_ContainerInput*>(self)->_fd;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t QV_ContainerInput::seekDescriptor(void* self, int64_t offset, int whence)
{
    const int fd = static_cast<QV_ContainerInput*>(self)->_fd;
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

int QV_ContainerInput::readFromMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<QV_ContainerInput*>(opaque);
    const qint64 left = self->_memory.size() - self->_memoryAt;
    if (left <= 0)
        return AVERROR_EOF;
    const int count = int(std::min<qint64>(left, size));
    std::memcpy(buffer, self->_memory.constData() + self->_memoryAt, size_t(count));
    self->_memoryAt += count;
    return count;
}

int64_t QV_ContainerInput::seekInMemory(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<QV_ContainerInput*>(opaque);
    const qint64 size = self->_memory.size();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return size;
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = self->_memoryAt;
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    // Offsets from a damaged header can be anything: refuse what lies outside the file.
    if (offset > size || offset < -size || base + offset < 0 || base + offset > size)
        return AVERROR(EINVAL);
    self->_memoryAt = base + offset;
    return self->_memoryAt;
}
