#pragma once
// An audio file's container opened by FFmpeg's demuxer: the one way the decoder and the folder
// scan's probe open a file.
//  - Only regular files open: the path is opened non-blocking through a descriptor of our own and
//    checked with fstat, so a FIFO, a device node or a folder fails at once with a status and
//    never blocks, and nothing between the check and the open can swap in something that blocks.
//  - The demuxer reads through that descriptor (or a file held in memory). Opening reads the
//    container's header, not the stream information of its data: the caller asks for that when
//    it needs it.
//  - A file that names other inputs (a playlist, a concat list) may name local files only, never
//    a network address the file chose.
// Not movable: FFmpeg's reader keeps a pointer to it.
#include "platform/audio/QV_FileWindow.h"
#include "platform/audio/QV_Status.h"

#include <QByteArray>

struct AVFormatContext;
struct AVIOContext;
struct AVInputFormat;

class QV_ContainerInput {
public:
    struct Options {
        // The container's format when it is known already (a second opener of the same file):
        // the format probe is skipped.
        const AVInputFormat* knownFormat = nullptr;
        // How much the demuxer reads from the file at once.
        int readSize = 32 * 1024;
    };

    QV_ContainerInput() = default;
    ~QV_ContainerInput();
    QV_ContainerInput(const QV_ContainerInput&) = delete;
    QV_ContainerInput& operator=(const QV_ContainerInput&) = delete;

    // The file at the path's bytes (any name, UTF-8 or not). 0 or the failure's status; on
    // failure nothing stays open.
    QV_Status openFile(const QByteArray& nativePath, const Options& options);
    // The very file `original` has open (the same inode, even if its path now names another
    // file), with a read position of its own. `original` must stay open meanwhile.
    QV_Status openSameFile(const QV_ContainerInput& original, const Options& options);
    // A whole file held in memory, demuxed as the file on disk would be. `data` is shared, not
    // copied: its bytes must not change while the input is open.
    QV_Status openData(const QByteArray& data, const Options& options);
    void close();

    AVFormatContext* format() const { return _format; }
    // A window on the open file's bytes, for reading them without the demuxer.
    QV_FileWindow window() const;
    bool isSeekable() const;
    // The file's descriptor, or -1 for a file held in memory.
    int descriptor() const { return _fd; }

private:
    QV_Status openDemuxer(const QByteArray& name, const Options& options, int (*read)(void*, uint8_t*, int),
                          int64_t (*seek)(void*, int64_t, int));
    static int readFromDescriptor(void* self, uint8_t* buffer, int size);
    static int64_t seekDescriptor(void* self, int64_t offset, int whence);
    static int readFromMemory(void* self, uint8_t* buffer, int size);
    static int64_t seekInMemory(void* self, int64_t offset, int whence);

    int _fd = -1;
    QByteArray _memory;   // the file, when it was opened from memory
    qint64 _memoryAt = 0; // the read position in it
    AVIOContext* _io = nullptr;
    AVFormatContext* _format = nullptr;
};
