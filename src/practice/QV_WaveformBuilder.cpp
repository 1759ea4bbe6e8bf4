/*
 * Computes a song's finest peaks in parallel on Qt's thread pool and publishes them as a finished
 * QV_Waveform. start() replaces any earlier job, the workers write into the Job, and finish(), run
 * by the watcher's signal, builds the coarser levels and emits waveformReady(). computeNow() does
 * the same work but blocks until it is done. Workers read the store's buffers through raw
 * pointers, so cancel() has to return before those buffers change or go away.
 */
#include "practice/QV_WaveformBuilder.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace {
// A segment is about 23 ms of work for one thread, so a cancel waits at most that long, and a
// pool of any size finds enough of them to share.
constexpr uint64_t kSegmentFrames = uint64_t(QV_Waveform::kFinestFrames) * 4096;

int16_t toPeakValue(float sample)
{
    // Samples beyond full scale would not fit 16 bits: 1.2 becomes 32767, and -1.0 becomes -32767.
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    return int16_t(std::lround(clamped * float(QV_Waveform::kFullScale)));
}
} // namespace

struct QV_WaveformBuilder::Job {
    std::vector<const float*> channels;
    uint64_t frames = 0;
    double sampleRate = 0;
    std::vector<QV_Peak> finest;
    std::vector<uint64_t> segmentStarts;
    std::atomic<bool> cancelled{false};

    explicit Job(const QV_SampleStore& store)
    {
        frames = std::min<uint64_t>(store.totalFrames.load(std::memory_order_relaxed), store.capacityFrames);
        sampleRate = store.audioBufferFormat.mSampleRate;
        for (uint32_t i = 0; i < store.channelCount() && i < uint32_t(QV_SampleStore::kMaxChannels); ++i)
            if (store.channelBuffers[i])
                channels.push_back(store.channelBuffers[i].get());
        // Without a channel there are no segments and no peaks, so the result is an empty
        // waveform.
        if (channels.empty())
            frames = 0;
        // 1000 frames need 4 peaks, the last covering only 232 frames.
        finest.resize(size_t((frames + QV_Waveform::kFinestFrames - 1) / QV_Waveform::kFinestFrames));
        for (uint64_t start = 0; start < frames; start += kSegmentFrames)
            segmentStarts.push_back(start);
    }

    void runSegment(uint64_t start)
    {
        if (cancelled.load(std::memory_order_relaxed))
            return;
        // Segments start at multiples of 1048576 frames, which is also a multiple of the peak
        // size, so no two workers write the same element of finest and no lock is needed.
        finestPeaks(channels.data(), uint32_t(channels.size()), start, std::min(frames, start + kSegmentFrames),
                    finest.data());
    }
};

QV_WaveformBuilder::QV_WaveformBuilder(QObject* parent) : QObject(parent)
{
    connect(&_watcher, &QFutureWatcher<void>::finished, this, &QV_WaveformBuilder::finish);
}

QV_WaveformBuilder::~QV_WaveformBuilder() { cancel(); }

// `first` must be a multiple of kFinestFrames, because `out` is indexed from the start of the
// song, not from `first`. Both extremes start at 0, so a peak always includes silence, and a NaN
// sample fails both comparisons and is passed over.
void QV_WaveformBuilder::finestPeaks(const float* const* channels, uint32_t channelCount, uint64_t first,
                                     uint64_t end, QV_Peak* out)
{
    for (uint64_t from = first; from < end; from += QV_Waveform::kFinestFrames) {
        const uint64_t to = std::min<uint64_t>(end, from + QV_Waveform::kFinestFrames);
        float low = 0.0f, high = 0.0f;
        for (uint32_t c = 0; c < channelCount; ++c) {
            const float* samples = channels[c];
            for (uint64_t n = from; n < to; ++n) {
                const float v = samples[n];
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
        }
        out[from / QV_Waveform::kFinestFrames] = {toPeakValue(low), toPeakValue(high)};
    }
}

void QV_WaveformBuilder::start(const QV_SampleStore& store)
{
    cancel();
    _job = std::make_shared<Job>(store);
    std::shared_ptr<Job> job = _job;
    // map() walks segmentStarts in place, and the captured pointer keeps the Job that owns it
    // alive.
    _watcher.setFuture(QtConcurrent::map(job->segmentStarts, [job](uint64_t start) { job->runSegment(start); }));
}

void QV_WaveformBuilder::cancel()
{
    if (_job)
        _job->cancelled.store(true, std::memory_order_relaxed);
    if (_watcher.isRunning()) {
        _watcher.cancel();
        // Cancelling only holds back segments not yet begun; the wait covers those still reading
        // samples.
        _watcher.waitForFinished();
    }
    _job.reset();
    _waveform.reset();
}

void QV_WaveformBuilder::finish()
{
    if (!_job || _job->cancelled.load(std::memory_order_relaxed) || _watcher.isCanceled())
        return;
    // Leaves _job null, so a repeated finish() does nothing.
    std::shared_ptr<Job> job = std::move(_job);
    _waveform = std::make_shared<const QV_Waveform>(std::move(job->finest), job->frames, job->sampleRate);
    emit waveformReady();
}

QV_Waveform QV_WaveformBuilder::computeNow(const QV_SampleStore& store)
{
    Job job(store);
    QtConcurrent::blockingMap(job.segmentStarts, [&job](uint64_t start) { job.runSegment(start); });
    return QV_Waveform(std::move(job.finest), job.frames, job.sampleRate);
}
