#pragma once
// Decoding a file into the sample store, and emptying it.
//
// The load follows the store's contract step by step: open the file and set the reader's client
// format to the store's format (a failure here leaves the store as it was); release the old song;
// decode in 8,192-frame reads; count the frames; take the artwork; close. Damage does not fail a
// load: packets that do not decode are skipped and data that ends early ends the song there, with
// the frames decoded (the load report says what was skipped); a file that gives no frame at all
// fails with QVStatus::endOfFile. Memory: 4 bytes per frame and channel, sized from the file's
// stated length and grown in place if that was short; when the song would not fit in the memory
// available, or an allocation fails, the load stops with -108 and keeps what it has decoded.
//
// Long songs are decoded in parallel segments (QV_ParallelDecoder) when the file allows it; the
// result is the serial decode's, sample for sample, or the load falls back to the serial decode.
//
// A song decode opens on the caller's thread and may then run on another: the store's
// decodedUpTo grows as frames become ready (the first segment's, in a parallel decode), so a
// song can start playing long before its decode ends.
#include "audio/engine/QV_SampleStore.h"
#include "platform/audio/QV_AudioFileReader.h"
#include "platform/audio/QV_Status.h"
#include "platform/workspace/QV_NativePath.h"

#include <QString>

#include <atomic>
#include <memory>

// How a load went: what damage it played past (for the user), and for tests and benchmarks how
// it decoded.
struct QV_LoadReport {
    int segments = 0;      // segments decoded in parallel; 0 when the load was serial
    int threads = 0;       // the threads that decoded them, the caller's among them
    bool fellBack = false; // a parallel attempt was given up and the file decoded serially
    QV_DecodeDamage damage;
};

class QV_SongDecode {
public:
    explicit QV_SongDecode(QV_SampleStore& store);
    ~QV_SongDecode();
    QV_SongDecode(const QV_SongDecode&) = delete;
    QV_SongDecode& operator=(const QV_SongDecode&) = delete;

    // Opens the file and has the reader convert to the store's format. On failure the store is
    // untouched. On success the old song is gone: the artwork is the new file's, the buffers have
    // room for the stated length, totalFrames is that length and decodedUpTo is 0.
    // The path is the file's bytes, so any file name loads (see QV_NativePath).
    QV_Status open(const QV_NativePath& path);
    // Whether the song may play while run() goes on: the file states its length.
    bool canPlayWhileDecoding() const { return _playableEarly; }
    // Decodes into the store, on any one thread; at the end totalFrames is the frames decoded,
    // decodedUpTo is kWhole and the buffers hold no more room than that. Returns the load's status.
    QV_Status run();
    // Any thread: makes run() stop soon; what it decoded stays as the song.
    void cancel() { _cancelled.store(true, std::memory_order_relaxed); }
    // Blocks until `frames` frames are decoded or run() has ended.
    void waitUntilDecoded(uint64_t frames) const;
    bool finished() const { return _finished.load(std::memory_order_acquire); }
    // Once finished: the status run() returned and how the decode went.
    QV_Status status() const { return _status; }
    const QV_LoadReport& report() const { return _report; }

private:
    QV_Status decode(uint64_t* decoded);
    QV_Status decodeSerially(uint64_t* decoded);
    void publish(uint64_t frames);

    QV_SampleStore& _store;
    QString _path;
    std::unique_ptr<QV_AudioFileReader> _reader;
    uint32_t _channels = 0;
    uint64_t _wantedCapacity = 0;
    bool _playableEarly = false;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _finished{false};
    QV_Status _status = QVStatus::noErr;
    QV_LoadReport _report;
};

// Decodes the file at `path` into `store`, there and then. On an open or format failure the store
// is untouched and *storeReplaced is false; otherwise the old song is gone, *storeReplaced is true
// and the store holds every frame decoded (all of them, or those before memory ran out).
QV_Status qvLoadFileIntoStore(QV_SampleStore& store, const QV_NativePath& path, bool* storeReplaced);
inline QV_Status qvLoadFileIntoStore(QV_SampleStore& store, const QString& path, bool* storeReplaced)
{
    return qvLoadFileIntoStore(store, QV_NativePath::fromText(path), storeReplaced);
}
// totalFrames 0, empty buffers, no artwork.
void qvReleaseStore(QV_SampleStore& store);

// Threads the loader may use: 0 (the default) means one per core, up to 8; 1 decodes serially.
void qvSetLoaderThreadCount(int threads);
int qvLoaderThreadCount();

// How the last qvLoadFileIntoStore went, for tests and benchmarks.
QV_LoadReport qvLastLoadReport();
