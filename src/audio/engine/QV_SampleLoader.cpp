#include "audio/engine/QV_SampleLoader.h"

#include "audio/engine/QV_ParallelDecoder.h"
#include "audio/engine/QV_SampleMemory.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadCount{0};
QV_LoadReport g_lastReport;

constexpr uint64_t kChunk = QV_SampleStore::kChunkFrames;
// While decoding, the length stays this far ahead of the frames decoded, so that the render
// callback's end test never takes the decode's edge for the song's end.
constexpr uint64_t kLengthLead = 4 * kChunk;

// Room for the stated length plus a little: estimates from time stamps may be a frame or two short.
uint64_t initialCapacity(uint64_t estimate, double rate)
{
    if (estimate == 0)
        return 0;
    return estimate + estimate / 100 + uint64_t(rate) + kChunk;
}

// One line for a load that left damage out; FFmpeg's own messages are kept off stderr.
void reportDamage(const QString& path, const QV_DecodeDamage& damage, uint64_t frames, double rate)
{
    if (!damage.any())
        return;
    qWarning("Played past damage in %s: %d packets skipped%s, %.1f s decoded", qUtf8Printable(path),
             damage.skippedPackets, damage.endedShort ? ", data ends early" : "", double(frames) / rate);
}

} // namespace

QV_SongDecode::QV_SongDecode(QV_SampleStore& store) : _store(store) {}

QV_SongDecode::~QV_SongDecode() = default;

QV_Status QV_SongDecode::open(const QV_NativePath& path)
{
    const QV_AudioStreamBasicDescription format = _store.audioBufferFormat;
    _channels = format.mChannelsPerFrame;
    if (_channels == 0 || _channels > uint32_t(QV_SampleStore::kMaxChannels))
        return QVStatus::unsupportedDataFormat;

    // Open the file, read its own format and have the reader convert to the store's.
    _reader = std::make_unique<QV_AudioFileReader>();
    QV_Status status = _reader->open(path);
    QV_AudioStreamBasicDescription fileFormat;
    if (status == QVStatus::noErr)
        status = _reader->fileDataFormat(&fileFormat);
    if (status == QVStatus::noErr)
        status = _reader->setClientDataFormat(format);
    if (status != QVStatus::noErr) {
        _reader.reset();
        return status;
    }
    _path = path.displayText();

    // From here on the old song is gone. Its buffers are sized for the new one rather than freed:
    // their pages are in memory already, where fresh pages the kernel would clear first. Nothing
    // reads them meanwhile: no frame is decoded, and the resize waits for any render call still
    // reading the old song.
    _store.totalFrames.store(0);
    _store.decodedUpTo.store(0);
    if (QV_SampleMemory::channelsHeld(_store) != _channels)
        QV_SampleMemory::releaseChannels(_store);
    _store.albumArtData = _reader->albumArtwork();

    // Room for the stated length. A stated length beyond the memory available may be a lie: start
    // with what fits and let the decode find out.
    const uint64_t estimate = _reader->estimatedClientFrames();
    _wantedCapacity = initialCapacity(estimate, format.mSampleRate);
    const uint64_t fits = QV_SampleMemory::framesThatFit(_store, _channels);
    const uint64_t first = std::min(std::max(_wantedCapacity, kChunk), fits);
    if (first < kChunk || QV_SampleMemory::resizeChannels(_store, _channels, first) != QVStatus::noErr) {
        QV_SampleMemory::releaseChannels(_store);
        _status = QVStatus::outOfMemory;
        _finished.store(true, std::memory_order_release);
        return QVStatus::noErr; // the store is replaced; run() reports the failure
    }
    _playableEarly = estimate > 0 && first >= _wantedCapacity;
    if (_playableEarly)
        _store.totalFrames.store(estimate);
    return QVStatus::noErr;
}

QV_Status QV_SongDecode::run()
{
    if (finished()) { // open() could not size the buffers
        _store.decodedUpTo.store(QV_SampleStore::kWhole, std::memory_order_release);
        return _status;
    }
    uint64_t decoded = 0;
    QV_Status status = decode(&decoded);
    decoded = std::min(decoded, _store.capacityFrames);
    if (status == QVStatus::noErr && decoded == 0)
        status = QVStatus::endOfFile; // a file that gives no frame at all is not a song
    reportDamage(_path, _report.damage, decoded, _store.audioBufferFormat.mSampleRate);

    // The song is what decoded: its length first, so the render thread never reads past it.
    _store.totalFrames.store(decoded);
    _store.decodedUpTo.store(QV_SampleStore::kWhole, std::memory_order_release);
    if (decoded == 0)
        QV_SampleMemory::releaseChannels(_store);
    else if (decoded < _store.capacityFrames)
        QV_SampleMemory::resizeChannels(_store, _channels, decoded); // give back the unused room
    _reader->close();
    _status = status;
    _finished.store(true, std::memory_order_release);
    return status;
}

void QV_SongDecode::waitUntilDecoded(uint64_t frames) const
{
    // The first second of a song decodes in about a millisecond: look often.
    while (!finished() && _store.decodedUpTo.load(std::memory_order_acquire) < frames)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Makes `frames` frames playable while the decode goes on.
void QV_SongDecode::publish(uint64_t frames)
{
    if (!_playableEarly)
        return;
    if (frames + kLengthLead > _store.totalFrames.load(std::memory_order_relaxed))
        _store.totalFrames.store(frames + kLengthLead); // longer than stated: the length follows
    _store.decodedUpTo.store(frames, std::memory_order_release);
}

QV_Status QV_SongDecode::decode(uint64_t* decoded)
{
    const int threads = QV_ParallelDecoder::threadsWorthUsing(*_reader, qvLoaderThreadCount());
    const int segments = QV_ParallelDecoder::segmentCountFor(*_reader, threads);
    if (segments > 1 && _store.capacityFrames >= _wantedCapacity) {
        int skipped = 0;
        const bool joined = QV_ParallelDecoder::decode(*_reader, _store, segments, threads, decoded, &skipped,
                                                       _cancelled, [this](uint64_t frames) { publish(frames); });
        if (joined) {
            _report.segments = segments;
            _report.threads = QV_ParallelDecoder::threadsFor(segments, threads);
            _report.damage.skippedPackets = skipped;
            _report.damage.endedShort = _reader->endsShortOfStatedLength(*decoded);
            return QVStatus::noErr;
        }
        if (_cancelled.load()) {
            *decoded = _store.decodedUpTo.load(std::memory_order_acquire); // the first segment's part
            return QVStatus::noErr;
        }
        _report.fellBack = true;
    }
    _reader->readPcmFromFile(); // as the segments read it: half the work of the demuxer's packets
    const QV_Status status = decodeSerially(decoded);
    _report.damage = _reader->damage();
    return status;
}

// Reads 8,192 frames at a time into the buffers, growing them when full. Frames already made
// playable (by a parallel attempt given up) are not written again: the render thread may be
// reading them; the serial decode gives the very same samples there.
QV_Status QV_SongDecode::decodeSerially(uint64_t* decoded)
{
    *decoded = 0;
    const uint64_t playable = _store.decodedUpTo.load(std::memory_order_acquire);
    std::vector<float> scratch;
    for (;;) {
        if (_cancelled.load(std::memory_order_relaxed))
            return QVStatus::noErr;
        if (_store.capacityFrames < *decoded + kChunk) {
            const uint64_t grown = std::max(*decoded + kChunk, _store.capacityFrames + _store.capacityFrames / 4);
            if (QV_SampleMemory::resizeChannels(_store, _channels, grown) != QVStatus::noErr &&
                QV_SampleMemory::resizeChannels(_store, _channels, *decoded + kChunk) != QVStatus::noErr)
                return QVStatus::outOfMemory;
        }
        const bool aside = *decoded < playable;
        if (aside && scratch.empty())
            scratch.resize(size_t(kChunk) * _channels);
        float* targets[QV_SampleStore::kMaxChannels];
        for (uint32_t c = 0; c < _channels; ++c)
            targets[c] = aside ? scratch.data() + size_t(c) * kChunk : _store.channelBuffers[c].get() + *decoded;
        uint32_t frames = uint32_t(kChunk);
        const QV_Status status = _reader->read(&frames, targets);
        if (status != QVStatus::noErr)
            return status;
        if (frames == 0)
            return QVStatus::noErr;
        if (aside && *decoded + frames > playable) {
            const uint64_t skip = playable - *decoded;
            for (uint32_t c = 0; c < _channels; ++c)
                std::memcpy(_store.channelBuffers[c].get() + playable, targets[c] + skip,
                            size_t(frames - skip) * sizeof(float));
        }
        *decoded += frames;
        if (*decoded > playable)
            publish(*decoded);
    }
}

QV_Status qvLoadFileIntoStore(QV_SampleStore& store, const QV_NativePath& path, bool* storeReplaced)
{
    QV_SongDecode decode(store);
    QV_Status status = decode.open(path);
    *storeReplaced = status == QVStatus::noErr;
    if (status == QVStatus::noErr)
        status = decode.run();
    g_lastReport = decode.report();
    return status;
}

void qvReleaseStore(QV_SampleStore& store)
{
    store.totalFrames.store(0);
    store.decodedUpTo.store(QV_SampleStore::kWhole);
    QV_SampleMemory::releaseChannels(store);
    store.albumArtData.clear();
}

void qvSetLoaderThreadCount(int threads)
{
    g_threadCount.store(std::max(0, threads));
}

int qvLoaderThreadCount()
{
    const int chosen = g_threadCount.load();
    if (chosen > 0)
        return chosen;
    // Past eight segments the seeks and the other work on the machine eat what more threads win.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

QV_LoadReport qvLastLoadReport()
{
    return g_lastReport;
}
