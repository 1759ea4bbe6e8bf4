#pragma once
// A read-only view of a whole open file's bytes: the file mapped into memory (its pages come from
// the page cache, nothing is copied), or the bytes of a file held in memory. Empty when the file
// could not be mapped. Movable, not copyable; the mapping ends with the view.
#include <cstdint>
#include <utility>

class QV_FileBytes {
public:
    QV_FileBytes() = default;
    // Maps the file open on `fd` (the descriptor stays the caller's).
    static QV_FileBytes mapDescriptor(int fd);
    // Bytes the caller keeps alive for as long as the view is used.
    static QV_FileBytes borrow(const uint8_t* data, int64_t size);
    ~QV_FileBytes();
    QV_FileBytes(QV_FileBytes&& other) noexcept { *this = std::move(other); }
    QV_FileBytes& operator=(QV_FileBytes&& other) noexcept;
    QV_FileBytes(const QV_FileBytes&) = delete;
    QV_FileBytes& operator=(const QV_FileBytes&) = delete;

    const uint8_t* data() const { return _data; }
    int64_t size() const { return _size; }
    bool empty() const { return _size == 0; }

private:
    const uint8_t* _data = nullptr;
    int64_t _size = 0;
    bool _mapped = false;
};
