#pragma once
// Reads a file's bytes at an offset with pread, which leaves the descriptor's read position alone
// (a demuxer may be reading through the same file), going on after short reads and interruptions.
#include <cerrno>
#include <cstdint>

#include <unistd.h>

// Reads up to `count` bytes at `offset` into `into`: the bytes read, fewer where the file ends
// first, or -1 when reading fails before any was read.
inline int64_t qvReadAt(int fd, uint8_t* into, int64_t count, int64_t offset)
{
    int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, into + got, size_t(count - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return got > 0 ? got : -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}
