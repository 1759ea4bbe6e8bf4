#pragma once
// The bytes of a regular file, read whole into one buffer for readers that walk a large file
// once. The file is read rather than mapped: a mapped file that another program truncates or
// rewrites while it is walked kills the reader with SIGBUS, and a copy costs no more resident
// memory than the mapped pages did.
//
// Only a regular file is read: a FIFO, a device or a folder at the path is refused without
// reading from it (opening a FIFO for reading would wait for a writer).
#include <QString>

#include <string_view>

class QV_FileContents {
public:
    explicit QV_FileContents(const QString& path);
    ~QV_FileContents();
    QV_FileContents(const QV_FileContents&) = delete;
    QV_FileContents& operator=(const QV_FileContents&) = delete;

    bool isOpen() const { return _error.isEmpty(); }
    // Why the file could not be read, in plain words ("it is a folder, not a file").
    QString error() const { return _error; }
    // The file's bytes; empty for an empty file.
    std::string_view bytes() const { return {_data, _size}; }

private:
    void readAll(int fd, size_t expectedSize);

    char* _data = nullptr;
    size_t _size = 0;
    QString _error;
};
