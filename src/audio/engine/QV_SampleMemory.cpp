#include "audio/engine/QV_SampleMemory.h"

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

std::atomic<uint64_t> g_testLimit{0};

// "MemAvailable:  123456 kB" from /proc/meminfo, in bytes.
uint64_t systemAvailableBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::numeric_limits<uint64_t>::max();
    while (!meminfo.atEnd()) {
        const QByteArray line = meminfo.readLine();
        if (line.startsWith("MemAvailable:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts[1].toULongLong() * 1024;
        }
    }
    return std::numeric_limits<uint64_t>::max();
}

uint64_t readNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::numeric_limits<uint64_t>::max();
    bool ok = false;
    const uint64_t value = file.readAll().trimmed().toULongLong(&ok);
    return ok ? value : std::numeric_limits<uint64_t>::max(); // "max" means no limit
}

// What the process's control group (cgroup v2) still allows.
uint64_t groupAvailableBytes()
{
    const uint64_t limit = readNumber(QStringLiteral("/sys/fs/cgroup/memory.max"));
    const uint64_t used = readNumber(QStringLiteral("/sys/fs/cgroup/memory.current"));
    if (limit == std::numeric_limits<uint64_t>::max() || used == std::numeric_limits<uint64_t>::max())
        return std::numeric_limits<uint64_t>::max();
    return limit > used ? limit - used : 0;
}

// Bytes the store may add to the `held` bytes it has: what the system has available (it already
// counts what the store holds), or under a test's limit what the limit leaves.
uint64_t growthBudget(uint64_t held)
{
    if (const uint64_t limit = g_testLimit.load())
        return limit > held ? limit - held : 0;
    return QV_SampleMemory::availableBytes();
}

// A song's buffer is tens of megabytes written once from end to end: huge pages take one fault
// where small pages take five hundred. The advice covers every page the buffer touches, so that a
// buffer of its own mapping stays one mapping: advice on part of it would split it in parts, which
// the kernel cannot remap as one, and realloc would then grow it by copying it whole.
void preferHugePages(void* start, size_t bytes)
{
    constexpr uintptr_t kHuge = 2u << 20;
    if (bytes < kHuge)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace

uint64_t QV_SampleMemory::availableBytes()
{
    if (const uint64_t limit = g_testLimit.load())
        return limit;
    const uint64_t available = std::min(systemAvailableBytes(), groupAvailableBytes());
    if (available == std::numeric_limits<uint64_t>::max())
        return available;
    return available / 10 * 9; // leave the system some room to breathe
}

void QV_SampleMemory::setAvailableBytesForTesting(uint64_t bytes)
{
    g_testLimit.store(bytes);
}

uint64_t QV_SampleMemory::framesThatFit(const QV_SampleStore& store, uint32_t channels)
{
    const uint64_t frameBytes = uint64_t(std::max<uint32_t>(channels, 1)) * sizeof(float);
    if (const uint64_t limit = g_testLimit.load())
        return limit / frameBytes;
    // What the system reports available does not count what the store holds.
    const uint64_t extra = availableBytes() / frameBytes;
    return channelsHeld(store) == channels ? store.capacityFrames + extra : extra;
}

uint32_t QV_SampleMemory::channelsHeld(const QV_SampleStore& store)
{
    uint32_t held = 0;
    for (const QV_ChannelBuffer& buffer : store.channelBuffers)
        held += buffer ? 1 : 0;
    return held;
}

QV_Status QV_SampleMemory::resizeChannels(QV_SampleStore& store, uint32_t channels, uint64_t frames)
{
    // The song may be playing while it decodes: the buffers move only while no render call reads.
    return store.whileNotRead([&] { return resizeChannelsInPlace(store, channels, frames); });
}

QV_Status QV_SampleMemory::resizeChannelsInPlace(QV_SampleStore& store, uint32_t channels, uint64_t frames)
{
    if (channels > uint32_t(QV_SampleStore::kMaxChannels))
        return QVStatus::unsupportedDataFormat;
    const uint64_t old = store.capacityFrames;
    if (frames > old) {
        const uint64_t extra = frames - old;
        if (extra > growthBudget(old * channels * sizeof(float)) / sizeof(float) / std::max<uint32_t>(channels, 1))
            return QVStatus::outOfMemory;
    }
    if (frames > std::numeric_limits<size_t>::max() / sizeof(float))
        return QVStatus::outOfMemory;
    const size_t bytes = std::max<size_t>(size_t(frames) * sizeof(float), sizeof(float));
    for (uint32_t c = 0; c < channels; ++c) {
        float* moved = static_cast<float*>(std::realloc(store.channelBuffers[c].get(), bytes));
        if (!moved) {
            // The buffers resized so far have more room than before, the rest their old room.
            store.capacityFrames = std::min(old, frames);
            return QVStatus::outOfMemory;
        }
        (void)store.channelBuffers[c].release();
        store.channelBuffers[c].reset(moved);
        if (frames > old)
            preferHugePages(moved, bytes);
    }
    store.capacityFrames = frames;
    return QVStatus::noErr;
}

void QV_SampleMemory::releaseChannels(QV_SampleStore& store)
{
    store.whileNotRead([&] {
        for (QV_ChannelBuffer& buffer : store.channelBuffers)
            buffer.reset();
        store.capacityFrames = 0;
    });
}
