#include "platform/audio/QV_VorbisComments.h"

#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace QV_VorbisComments {

namespace {

// Comment blocks with embedded pictures run to a few megabytes; anything far larger is damage.
constexpr qint64 kLargestBlock = 64 * 1024 * 1024;

quint32 littleEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

bool readExactly(QFile& file, char* into, qint64 size)
{
    return file.read(into, size) == size;
}

// An ID3v2 tag some writers put before the FLAC stream: its size is in four 7-bit bytes.
void skipLeadingId3(QFile& file)
{
    char header[10];
    if (!readExactly(file, header, 10) || std::memcmp(header, "ID3", 3) != 0) {
        file.seek(0);
        return;
    }
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (header[i] & 0x7F);
    file.seek(10 + size + ((header[5] & 0x10) ? 10 : 0));
}

// FLAC: "fLaC", then metadata blocks of a one-byte type (high bit: the last) and a 24-bit length.
QByteArray flacCommentBlock(QFile& file)
{
    char magic[4];
    if (!readExactly(file, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0)
        return {};
    for (;;) {
        char header[4];
        if (!readExactly(file, header, 4))
            return {};
        const auto* b = reinterpret_cast<const unsigned char*>(header);
        const qint64 length = qint64(b[1]) << 16 | qint64(b[2]) << 8 | b[3];
        if ((b[0] & 0x7F) == 4)
            return file.read(length);
        if (b[0] & 0x80 || !file.seek(file.pos() + length))
            return {};
    }
}

// Ogg: the second packet of the first logical stream holds the comments, after a format mark.
QByteArray oggSecondPacket(QFile& file)
{
    QByteArray packet;
    int packetIndex = 0;
    qint64 serial = -1;
    for (int page = 0; page < 100000; ++page) {
        char header[27];
        if (!readExactly(file, header, 27) || std::memcmp(header, "OggS", 4) != 0)
            return {};
        const qint64 pageSerial = littleEndian32(header + 14);
        const int segments = static_cast<unsigned char>(header[26]);
        char table[255];
        if (!readExactly(file, table, segments))
            return {};
        if (serial < 0)
            serial = pageSerial;
        for (int s = 0; s < segments; ++s) {
            const int size = static_cast<unsigned char>(table[s]);
            if (pageSerial != serial || packetIndex != 1) {
                if (!file.seek(file.pos() + size))
                    return {};
            } else {
                const QByteArray part = file.read(size);
                if (part.size() != size || packet.size() + size > kLargestBlock)
                    return {};
                packet += part;
            }
            // A segment shorter than 255 bytes ends its packet.
            if (size < 255 && pageSerial == serial && packetIndex++ == 1)
                return packet;
        }
    }
    return {};
}

QByteArray oggCommentBlock(QFile& file)
{
    const QByteArray packet = oggSecondPacket(file);
    for (const QByteArray& mark : {QByteArray("\x03vorbis", 7), QByteArray("OpusTags")})
        if (packet.startsWith(mark))
            return packet.mid(mark.size());
    // FLAC in Ogg: a metadata block header of type 4 before the comments.
    if (!packet.isEmpty() && (packet[0] & 0x7F) == 4)
        return packet.mid(4);
    return {};
}

} // namespace

QHash<QString, QStringList> parseCommentBlock(const QByteArray& block)
{
    QHash<QString, QStringList> fields;
    const char* p = block.constData();
    const qint64 size = block.size();
    qint64 at = 0;
    const auto take32 = [&](quint32& out) {
        if (size - at < 4)
            return false;
        out = littleEndian32(p + at);
        at += 4;
        return true;
    };
    quint32 vendorLength = 0, count = 0;
    if (!take32(vendorLength) || vendorLength > size - at)
        return {};
    at += vendorLength;
    if (!take32(count))
        return {};
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!take32(length) || length > size - at)
            break; // a truncated block keeps the fields read so far
        const QByteArray entry = QByteArray::fromRawData(p + at, length);
        at += length;
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0)
            continue;
        fields[QString::fromLatin1(entry.left(equals)).toUpper()] << QString::fromUtf8(entry.mid(equals + 1));
    }
    return fields;
}

QHash<QString, QStringList> readFile(const QV_NativePath& path)
{
    // Opened by the name's bytes, which need not be UTF-8.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    char magic[4];
    if (!readExactly(file, magic, 4))
        return {};
    file.seek(0);
    if (std::memcmp(magic, "OggS", 4) == 0)
        return parseCommentBlock(oggCommentBlock(file));
    skipLeadingId3(file);
    return parseCommentBlock(flacCommentBlock(file));
}

} // namespace QV_VorbisComments
