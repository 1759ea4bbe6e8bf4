/*
 * Serves byte ranges straight from memory, or from one lazily allocated buffer that positioned
 * reads refill when a request falls outside it.
 */
#include "platform/audio/QV_FileWindow.h"

#include "platform/audio/QV_ReadAt.h"

#include <algorithm>

#include <sys/stat.h>

QV_FileWindow::QV_FileWindow(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    _fd = fd;
    _size = st.st_size;
}

QV_FileWindow::QV_FileWindow(const QByteArray& memory) : _memory(memory), _size(memory.size()) {}

const uint8_t* QV_FileWindow::bytesAt(int64_t position, int count)
{
    // A rejected descriptor leaves the size at 0, so a request for even one byte stops here.
    if (position < 0 || count < 0 || count > kWindowBytes || position + count > _size)
        return nullptr;
    if (!_memory.isEmpty())
        return reinterpret_cast<const uint8_t*>(_memory.constData()) + position;
    if (position >= _windowStart && position + count <= _windowStart + _windowLength)
        return _window.get() + (position - _windowStart);
    if (!_window)
        _window.reset(new uint8_t[kWindowBytes]);
    // The window restarts at the request: 100 bytes at 262100 overrun a window covering 0 to
    // 262144, so everything from 262100 is read again.
    _windowStart = position;
    // The end of the file, or a read error: what was read is all there is.
    _windowLength = std::max<int64_t>(0, qvReadAt(_fd, _window.get(), kWindowBytes, position));
    return count <= _windowLength ? _window.get() + (position - _windowStart) : nullptr;
}
