/*
 * Builds views that either own a mapping or point at a caller's bytes, with one flag telling the
 * destructor whether there is anything to unmap.
 */
#include "platform/audio/QV_FileBytes.h"

#include <sys/mman.h>
#include <sys/stat.h>

QV_FileBytes QV_FileBytes::mapDescriptor(int fd)
{
    QV_FileBytes view;
    struct stat st;
    // mmap refuses a zero length, so an empty file takes the same path as a failed fstat.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return view;
    void* at = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED)
        return view;
    view._data = static_cast<const uint8_t*>(at);
    view._size = st.st_size;
    view._mapped = true;
    return view;
}

QV_FileBytes QV_FileBytes::borrow(const uint8_t* data, int64_t size)
{
    QV_FileBytes view;
    if (data && size > 0) {
        view._data = data;
        view._size = size;
    }
    return view;
}

QV_FileBytes::~QV_FileBytes()
{
    if (_mapped)
        ::munmap(const_cast<uint8_t*>(_data), size_t(_size));
}

QV_FileBytes& QV_FileBytes::operator=(QV_FileBytes&& other) noexcept
{
    if (this != &other) {
        // Swapping leaves this view's old mapping in other, whose destructor then unmaps it.
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        std::swap(_mapped, other._mapped);
    }
    return *this;
}
