#include "audio/engine/QV_SeekPoints.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Source frames between two points: a segment decodes at most this much more than its pre-roll.
constexpr int64_t kPointSpacing = 4096;
// Waiters are woken once per this many points (about three seconds of song): waking every waiting
// segment at every point kept them all busy checking, and slowed the collection itself.
constexpr int64_t kPointsPerWake = 32;

} // namespace

bool QV_SeekPoints::neededFor(const QV_AudioDecoder& decoder)
{
    return std::strcmp(decoder.containerName(), "mp3") == 0;
}

QV_SeekPoints::QV_SeekPoints(int64_t estimatedSourceFrames)
    : _points(new Point[size_t(std::max<int64_t>(estimatedSourceFrames, 0) / kPointSpacing * 2 + 64)]),
      _room(std::max<int64_t>(estimatedSourceFrames, 0) / kPointSpacing * 2 + 64)
{
}

void QV_SeekPoints::collect(const QV_AudioDecoder& original, const std::atomic<bool>& abort,
                            const std::atomic<bool>& cancelled)
{
    QV_AudioDecoder reader;
    if (reader.openSameFile(original) == QVStatus::noErr) {
        const int64_t spacing = std::max<int64_t>(
            1, av_rescale_q(kPointSpacing, AVRational{1, reader.sampleRate()}, reader.stream()->time_base));
        int64_t last = INT64_MIN;
        while (!abort.load(std::memory_order_relaxed) && !cancelled.load(std::memory_order_relaxed) &&
               _count.load(std::memory_order_relaxed) < _room) {
            Point point{};
            bool startsDecoding = false;
            bool finished = false;
            if (reader.nextPacketPlace(&point.position, &point.timestamp, &startsDecoding, &finished) !=
                    QVStatus::noErr ||
                finished)
                break;
            // Strictly rising time stamps, so a segment finds its point by bisection.
            if (!startsDecoding || point.position < 0 || point.timestamp == AV_NOPTS_VALUE ||
                (last != INT64_MIN && point.timestamp < last + spacing))
                continue;
            publish(point);
            last = point.timestamp;
        }
    }
    finish();
}

void QV_SeekPoints::publish(Point point)
{
    const int64_t count = _count.load(std::memory_order_relaxed);
    _points[size_t(count)] = point;
    _count.store(count + 1, std::memory_order_release);
    if ((count + 1) % kPointsPerWake != 0)
        return;
    _progress.fetch_add(1, std::memory_order_release);
    _progress.notify_all();
}

void QV_SeekPoints::finish()
{
    _finished.store(true, std::memory_order_release);
    _progress.fetch_add(1, std::memory_order_release);
    _progress.notify_all();
}

void QV_SeekPoints::placeSeekPoints(QV_AudioDecoder& decoder, int64_t sourceFrame, int64_t originPts) const
{
    const int64_t target = decoder.streamTimestamp(sourceFrame, originPts);
    for (;;) {
        const uint32_t progress = _progress.load(std::memory_order_acquire);
        const int64_t count = _count.load(std::memory_order_acquire);
        if (_finished.load(std::memory_order_acquire) || (count > 0 && _points[size_t(count) - 1].timestamp > target))
            break;
        _progress.wait(progress, std::memory_order_acquire);
    }
    const int64_t count = _count.load(std::memory_order_acquire);
    const Point* begin = _points.get();
    const Point* end = begin + count;
    const Point* after =
        std::upper_bound(begin, end, target, [](int64_t t, const Point& p) { return t < p.timestamp; });
    if (after == begin)
        return; // nothing known before it: the demuxer finds its own way
    // The point before and the one after: the demuxer seeks from the first and reads no further.
    decoder.addSeekPoint(after[-1].position, after[-1].timestamp);
    if (after != end)
        decoder.addSeekPoint(after->position, after->timestamp);
}
