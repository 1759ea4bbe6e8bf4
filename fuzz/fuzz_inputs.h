#pragma once
// What each fuzz target does with one input, shared by the libFuzzer programs and by the
// regression test that replays the inputs the fuzzers once found: each reader is handed the
// bytes as a file would hand them, and everything it offers afterwards is asked for.
#include "library/QV_iTunesLibrary.h"
#include "platform/audio/QV_AudioFileReader.h"
#include "platform/plist/QV_PropertyList.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvfuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// An audio file in memory: opened, described, converted to the chain's format and read to its
// end, or for a minute at most: an input of a fuzz run's size (tens of kilobytes) holds no more,
// and garbage read as raw samples would otherwise cost each run seconds.
inline void audioReader(const uint8_t* data, size_t size)
{
    QV_AudioFileReader reader;
    if (reader.openData(bytes(data, size)) != QVStatus::noErr)
        return;
    QV_AudioStreamBasicDescription format;
    reader.fileDataFormat(&format);
    reader.infoDictionary();
    reader.albumArtwork();
    reader.estimatedClientFrames();
    if (reader.setClientDataFormat(QV_AudioStreamBasicDescription::canonical()) != QVStatus::noErr)
        return;
    constexpr uint32_t chunk = 8192;
    std::vector<float> left(chunk), right(chunk);
    float* buffers[] = {left.data(), right.data()};
    for (uint64_t total = 0; total < 44100ull * 60;) {
        uint32_t frames = chunk;
        if (reader.read(&frames, buffers) != QVStatus::noErr || frames == 0)
            break;
        total += frames;
    }
}

// A property list from memory, and written back out when it reads.
inline void propertyList(const uint8_t* data, size_t size)
{
    const std::optional<QVariant> value = QV_PropertyList::readData(bytes(data, size));
    if (value)
        QV_PropertyList::toXml(*value);
}

// An iTunes library from memory, and every track its playlists name looked up.
inline void iTunesLibrary(const uint8_t* data, size_t size)
{
    QString problem;
    const auto library = QV_iTunesLibrary::readData(bytes(data, size), &problem);
    if (!library)
        return;
    for (const auto& playlist : library->playlists())
        for (qint64 id : playlist->items)
            library->trackForID(id);
}

} // namespace qvfuzz
