#include "audio/engine/QV_SeekPoints.h"

#include "audio/engine/QV_Mp3FrameWalk.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Source frames between two points: a segment decodes at most this much more than its pre-roll.
constexpr int64_t kPointSpacing = 4096;
// Waiters are woken once per this many points (about three seconds of song): waking every waiting
// segment at every point kept them all busy checking, and slowed the collection itself.
constexpr int64_t kPointsPerWake = 32;
// Bytes after the last frame that may be tags (an ID3v1 or APE tag, lyrics), not frames.
constexpr int64_t kTrailingTagRoom = 64 * 1024;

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
        if (!walkFrames(reader, spacing, &last))
            readPackets(reader, spacing, &last, abort, cancelled);
    }
    finish();
}

// The points found from the frames' headers, from the demuxer's first packet on. True when the
// walk went through to the end of the stream; else the demuxer must read on (from its second
// packet: the points already published are not published again).
bool QV_SeekPoints::walkFrames(QV_AudioDecoder& reader, int64_t spacing, int64_t* last)
{
    Point first{};
    bool startsDecoding = false;
    bool finished = false;
    if (reader.nextPacketPlace(&first.position, &first.timestamp, &startsDecoding, &finished) != QVStatus::noErr ||
        finished || !startsDecoding || first.position < 0 || first.timestamp == AV_NOPTS_VALUE)
        return false;
    QV_FileWindow file = reader.fileWindow();
    QV_Mp3FrameWalk walk(file, first.position);
    if (!walk.atFrame())
        return false;
    // The demuxer stamps each packet with the last one's stamp plus its duration.
    const int64_t duration = av_rescale_q(walk.samplesPerFrame(), AVRational{1, reader.sampleRate()},
                                          reader.stream()->time_base);
    int64_t timestamp = first.timestamp;
    for (; walk.atFrame() && _count.load(std::memory_order_relaxed) < _room; walk.next(), timestamp += duration) {
        publishSpaced(Point{walk.position(), timestamp}, spacing, last);
    }
    // Trailing tags end the walk a little before the end of the file; anything else, sooner.
    return file.size() - walk.position() < kTrailingTagRoom;
}

// The points found by the demuxer reading every packet.
void QV_SeekPoints::readPackets(QV_AudioDecoder& reader, int64_t spacing, int64_t* last,
                                const std::atomic<bool>& abort, const std::atomic<bool>& cancelled)
{
    while (!abort.load(std::memory_order_relaxed) && !cancelled.load(std::memory_order_relaxed) &&
           _count.load(std::memory_order_relaxed) < _room) {
        Point point{};
        bool startsDecoding = false;
        bool finished = false;
        if (reader.nextPacketPlace(&point.position, &point.timestamp, &startsDecoding, &finished) != QVStatus::noErr ||
            finished)
            return;
        if (startsDecoding && point.position >= 0 && point.timestamp != AV_NOPTS_VALUE)
            publishSpaced(point, spacing, last);
    }
}

// Publishes `point` when it lies at least `spacing` past the last one published (*last), so that
// the stamps rise strictly and a segment finds its point by bisection.
void QV_SeekPoints::publishSpaced(Point point, int64_t spacing, int64_t* last)
{
    if (*last != INT64_MIN && point.timestamp < *last + spacing)
        return;
    publish(point);
    *last = point.timestamp;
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
