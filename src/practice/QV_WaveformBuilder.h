#pragma once
// Computes the waveform of the song in the sample store on the global thread pool, in segments,
// once the song has finished decoding: it reads the samples already in memory and never the
// file, so it neither delays the first sound nor competes with the decode.
//
// The store must not change while a computation reads it: whoever loads or releases a song
// calls cancel() first, which returns only when no segment reads the store any more.
//
// Main thread only (the segments run on the pool; their results are put together here).
#include "audio/engine/QV_SampleStore.h"
#include "practice/QV_Waveform.h"

#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

class QV_WaveformBuilder : public QObject {
    Q_OBJECT
public:
    explicit QV_WaveformBuilder(QObject* parent = nullptr);
    ~QV_WaveformBuilder() override;

    // Starts on the store's song (whose decode has ended); a computation under way is cancelled.
    void start(const QV_SampleStore& store);
    // Stops a computation under way and waits until none of its segments reads the store; the
    // waveform is then empty.
    void cancel();
    bool isRunning() const { return _watcher.isRunning(); }
    // The last finished waveform (empty while one is computed, or after cancel()).
    std::shared_ptr<const QV_Waveform> waveform() const { return _waveform; }

    // The same computation there and then, on the pool, for benchmarks and tests.
    static QV_Waveform computeNow(const QV_SampleStore& store);
    // The finest peaks of frames [first, end) (first a multiple of QV_Waveform::kFinestFrames)
    // of `channels` buffers, written to out[first / kFinestFrames ...].
    static void finestPeaks(const float* const* channels, uint32_t channelCount, uint64_t first, uint64_t end,
                            QV_Peak* out);

signals:
    // A waveform is ready: waveform() holds it.
    void waveformReady();

private:
    struct Job;
    void finish();

    std::shared_ptr<Job> _job;
    QFutureWatcher<void> _watcher;
    std::shared_ptr<const QV_Waveform> _waveform;
};
