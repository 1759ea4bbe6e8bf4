#pragma once
// The extended audio file reader: opens a file, tells its own format, converts to a client format
// (32-bit float, one buffer per channel, at the client's rate and channel count) and reads it in
// chunks; also the file's information dictionary and its embedded artwork.
//
// Only regular files open: a FIFO, a device node or a folder fails at once with a status and never
// blocks. Damage does not stop a read: packets that do not decode are skipped and data that cannot
// be read further ends the file there (damage() tells both afterwards). A read that fails (no
// memory) delivers nothing and returns the failure's status.
#include "platform/audio/QV_AudioDecoder.h"
#include "platform/audio/QV_AudioFormat.h"
#include "platform/audio/QV_SampleConverter.h"
#include "platform/audio/QV_Status.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <memory>

struct AVAudioFifo;

// What a decode left out: packets that did not decode, and whether the data ended before the
// length the container states.
struct QV_DecodeDamage {
    int skippedPackets = 0;
    bool endedShort = false;
    bool any() const { return skippedPackets > 0 || endedShort; }
};

class QV_AudioFileReader {
public:
    // Keys of the information dictionary; values are texts.
    static constexpr const char* kInfoTitle = "title";
    static constexpr const char* kInfoArtist = "artist";
    static constexpr const char* kInfoAlbum = "album";
    static constexpr const char* kInfoApproximateDuration = "approximate duration in seconds";

    QV_AudioFileReader();
    ~QV_AudioFileReader();
    QV_AudioFileReader(const QV_AudioFileReader&) = delete;
    QV_AudioFileReader& operator=(const QV_AudioFileReader&) = delete;

    // Opens a local file (a file: URL). 0, or the status of what failed (-43 for a missing file).
    QV_Status openURL(const QUrl& url);
    QV_Status open(const QString& path);
    // By the path's bytes: any file name, UTF-8 or not.
    QV_Status open(const QV_NativePath& path);
    // A whole file held in memory (shared, not copied: it must not change while open).
    QV_Status openData(const QByteArray& data);
    void close();
    bool isOpen() const { return _decoder.isOpen(); }
    QString path() const { return _path; }

    // The file's own format (rate, channels, sample type as the decoder delivers it).
    QV_Status fileDataFormat(QV_AudioStreamBasicDescription* format) const;
    // The format reads deliver. Must be 32-bit float and non-interleaved, 1 to 8 channels.
    QV_Status setClientDataFormat(const QV_AudioStreamBasicDescription& format);
    QV_AudioStreamBasicDescription clientDataFormat() const { return _client; }

    // Reads up to *ioFrames frames into buffers[0 .. channels-1] (room for *ioFrames each) and sets
    // *ioFrames to the frames delivered: 0 at the end of the file. On failure *ioFrames is 0 and
    // the result is the failure's status.
    QV_Status read(uint32_t* ioFrames, float* const* buffers);

    // "title", "artist", "album" (those the file carries) and "approximate duration in seconds".
    QVariantMap infoDictionary() const;
    // The embedded artwork's bytes as the file stores them; empty when the file has none.
    QByteArray albumArtwork() const;

    // For the fast loader: the file's duration in client frames (0 if unknown), and the decoder
    // underneath (to learn the codec and whether the file can seek).
    uint64_t estimatedClientFrames() const;
    const QV_AudioDecoder& decoder() const { return _decoder; }
    // Before the first read: PCM in a WAV file comes straight from the file's bytes where that
    // gives the decoder's very samples (QV_AudioDecoder::readPcmFromFile); false if it cannot.
    bool readPcmFromFile() { return _decoder.readPcmFromFile(); }
    // Whether a decode that ended after `clientFrames` frames stopped well short of the duration
    // the container states (a file cut off).
    bool endsShortOfStatedLength(uint64_t clientFrames) const;
    // What the decode so far has skipped.
    QV_DecodeDamage damage() const;

private:
    QV_Status refill(float* const* target, int room, int* direct);
    QV_Status convertFrame(const AVFrame* frame, float* const* target, int room, int* direct);
    QV_Status reconfigureFor(const AVFrame* frame);
    QV_Status finishConversion();

    QString _path;
    QV_AudioDecoder _decoder;
    QV_SampleConverter _converter;
    QV_AudioStreamBasicDescription _client;
    AVAudioFifo* _fifo = nullptr;
    AVFrame* _frame = nullptr;
    std::unique_ptr<float[]> _scratch;
    int _scratchFrames = 0;
    uint64_t _converted = 0; // client frames produced so far
    bool _finished = false;  // the decoder has ended and the converter is flushed
};
