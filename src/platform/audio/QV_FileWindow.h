#pragma once
// Reads an open file's bytes from a window of them that moves forward as they are asked for, with
// pread (the file's read position stays the demuxer's), or serves them from a file held in memory.
// A file cut short meanwhile just ends sooner: nothing is mapped that could fault.
#include <QByteArray>

#include <cstdint>
#include <memory>

class QV_FileWindow {
public:
    // The file open on `fd` (the descriptor stays the caller's and must stay open), or none.
    explicit QV_FileWindow(int fd);
    // A file held in memory; `memory` is shared, not copied.
    explicit QV_FileWindow(const QByteArray& memory);

    // The file's size when the window was made; 0 when it could not be read.
    int64_t size() const { return _size; }
    // The `count` bytes (at most kWindowBytes) at `position`, or nullptr when the file ends
    // before their end or cannot be read there. Valid until the next call.
    const uint8_t* bytesAt(int64_t position, int count);

    static constexpr int kWindowBytes = 256 * 1024;

private:
    int _fd = -1;
    QByteArray _memory;
    int64_t _size = 0;
    std::unique_ptr<uint8_t[]> _window;
    int64_t _windowStart = 0;
    int64_t _windowLength = 0;
};
