#pragma once
// A regular file mapped read-only into memory, for readers that walk a large file once: its
// pages come from the page cache as the walk reaches them and go back when the map closes,
// so reading never holds a second copy of the file on the heap.
//
// Only a regular file is mapped: a FIFO, a device or a folder at the path is refused without
// reading from it (opening a FIFO for reading would wait for a writer).
#include <QString>

#include <string_view>

class QV_MappedFile {
public:
    explicit QV_MappedFile(const QString& path);
    ~QV_MappedFile();
    QV_MappedFile(const QV_MappedFile&) = delete;
    QV_MappedFile& operator=(const QV_MappedFile&) = delete;

    bool isOpen() const { return _error.isEmpty(); }
    // Why the file could not be mapped, in plain words ("it is a folder, not a file").
    QString error() const { return _error; }
    // The file's bytes; empty for an empty file.
    std::string_view bytes() const { return {static_cast<const char*>(_data), _size}; }

private:
    void* _data = nullptr;
    size_t _size = 0;
    QString _error;
};
