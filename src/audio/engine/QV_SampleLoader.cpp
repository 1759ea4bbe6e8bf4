#include "audio/engine/QV_SampleLoader.h"

#include "audio/engine/QV_ParallelDecoder.h"
#include "audio/engine/QV_SampleMemory.h"
#include "platform/audio/QV_AudioFileReader.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_threadCount{0};
QV_LoadReport g_lastReport;

constexpr uint64_t kChunk = QV_SampleStore::kChunkFrames;

// Room for the stated length plus a little: estimates from time stamps may be a frame or two short.
uint64_t initialCapacity(uint64_t estimate, double rate)
{
    if (estimate == 0)
        return 0;
    return estimate + estimate / 100 + uint64_t(rate) + kChunk;
}

// Reads 8,192 frames at a time into the buffers, growing them when full.
QV_Status decodeSerially(QV_AudioFileReader& reader, QV_SampleStore& store, uint32_t channels, uint64_t* decoded)
{
    *decoded = 0;
    for (;;) {
        if (store.capacityFrames < *decoded + kChunk) {
            const uint64_t grown = std::max(*decoded + kChunk, store.capacityFrames + store.capacityFrames / 4);
            if (QV_SampleMemory::resizeChannels(store, channels, grown) != QVStatus::noErr &&
                QV_SampleMemory::resizeChannels(store, channels, *decoded + kChunk) != QVStatus::noErr)
                return QVStatus::outOfMemory;
        }
        float* targets[QV_SampleStore::kMaxChannels];
        for (uint32_t c = 0; c < channels; ++c)
            targets[c] = store.channelBuffers[c].get() + *decoded;
        uint32_t frames = uint32_t(kChunk);
        const QV_Status status = reader.read(&frames, targets);
        if (status != QVStatus::noErr)
            return status;
        if (frames == 0)
            return QVStatus::noErr;
        *decoded += frames;
    }
}

QV_Status decodeIntoStore(QV_AudioFileReader& reader, QV_SampleStore& store, uint32_t channels, uint64_t* decoded)
{
    const uint64_t estimate = reader.estimatedClientFrames();
    const uint64_t wanted = initialCapacity(estimate, store.audioBufferFormat.mSampleRate);
    // A stated length beyond the memory available may be a lie: start with what fits and let the
    // decode find out.
    const uint64_t fits = QV_SampleMemory::availableBytes() / sizeof(float) / channels;
    const uint64_t first = std::min(std::max(wanted, kChunk), fits);
    if (first < kChunk || QV_SampleMemory::resizeChannels(store, channels, first) != QVStatus::noErr)
        return QVStatus::outOfMemory;

    const int segments = QV_ParallelDecoder::segmentCountFor(reader, qvLoaderThreadCount());
    if (segments > 1 && first >= wanted) {
        int skipped = 0;
        if (QV_ParallelDecoder::decode(reader, store, segments, decoded, &skipped)) {
            g_lastReport.segments = segments;
            g_lastReport.damage.skippedPackets = skipped;
            g_lastReport.damage.endedShort = reader.endsShortOfStatedLength(*decoded);
            return QVStatus::noErr;
        }
        g_lastReport.fellBack = true;
    }
    const QV_Status status = decodeSerially(reader, store, channels, decoded);
    g_lastReport.damage = reader.damage();
    return status;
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

QV_Status qvLoadFileIntoStore(QV_SampleStore& store, const QString& path, bool* storeReplaced)
{
    *storeReplaced = false;
    g_lastReport = {};
    const QV_AudioStreamBasicDescription format = store.audioBufferFormat;
    const uint32_t channels = format.mChannelsPerFrame;
    if (channels == 0 || channels > uint32_t(QV_SampleStore::kMaxChannels))
        return QVStatus::unsupportedDataFormat;

    // Open the file, read its own format and have the reader convert to the store's.
    QV_AudioFileReader reader;
    QV_Status status = reader.open(path);
    if (status != QVStatus::noErr)
        return status;
    QV_AudioStreamBasicDescription fileFormat;
    status = reader.fileDataFormat(&fileFormat);
    if (status == QVStatus::noErr)
        status = reader.setClientDataFormat(format);
    if (status != QVStatus::noErr)
        return status;

    // From here on the old song is gone.
    *storeReplaced = true;
    store.totalFrames.store(0);
    QV_SampleMemory::releaseChannels(store);
    store.albumArtData.clear();

    // Decode past any damage; the frames before a failure (no memory) stay. A file that gives no
    // frame at all is not a song.
    uint64_t decoded = 0;
    status = decodeIntoStore(reader, store, channels, &decoded);
    decoded = std::min(decoded, store.capacityFrames);
    if (status == QVStatus::noErr && decoded == 0)
        status = QVStatus::endOfFile;
    reportDamage(path, g_lastReport.damage, decoded, format.mSampleRate);
    if (decoded == 0)
        QV_SampleMemory::releaseChannels(store);
    else if (decoded < store.capacityFrames)
        QV_SampleMemory::resizeChannels(store, channels, decoded); // give back the unused room
    store.totalFrames.store(decoded);

    // The artwork, as the file stores it.
    store.albumArtData = reader.albumArtwork();

    // Close (the caller moves the position to 0 and resets the units).
    reader.close();
    return status;
}

void qvReleaseStore(QV_SampleStore& store)
{
    store.totalFrames.store(0);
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
