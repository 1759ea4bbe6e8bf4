#pragma once
// Where a stream's packets lie, found once for every segment of a parallel load.
//
// An MP3 file carries no index: its demuxer seeks by reading every packet from the
// start of the file, so each segment of a parallel load read all the packets before its own part
// again (a quarter of the load's work for a five-minute MP3). Here one thread finds the packets
// once, ahead of the segments, and notes a packet's place and time stamp every few thousand
// frames; a segment waits until the points reach past its start and seeks from the last one
// before it, landing where a seek of its own would have read its way to. The packets are found
// from the frames' headers (QV_Mp3FrameWalk, a millisecond for a five-minute song); where the
// headers stop before the end of the stream, the demuxer reads every packet as before.
#include "platform/audio/QV_AudioDecoder.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QV_SeekPoints {
public:
    // Whether `decoder`'s container seeks by reading from the start of the file.
    static bool neededFor(const QV_AudioDecoder& decoder);

    // Room for the points of a stream of about `estimatedSourceFrames` frames.
    explicit QV_SeekPoints(int64_t estimatedSourceFrames);

    // Reads the packets of the file `original` has open, on the calling thread, noting points as
    // it goes; stops early when either flag is set, the file cannot be read or the room is full.
    void collect(const QV_AudioDecoder& original, const std::atomic<bool>& abort, const std::atomic<bool>& cancelled);
    // Any thread: waits until the points reach past `sourceFrame` (frames from `originPts`) or
    // the collection has ended, then gives `decoder` the points on either side of it, so that its
    // seek there starts from the one before (with none before it, the demuxer finds its own way).
    void placeSeekPoints(QV_AudioDecoder& decoder, int64_t sourceFrame, int64_t originPts) const;

private:
    struct Point {
        int64_t position;  // the packet's byte position
        int64_t timestamp; // its decoding time stamp, in the stream's time base
    };
    bool walkFrames(QV_AudioDecoder& reader, int64_t spacing, int64_t* last);
    void readPackets(QV_AudioDecoder& reader, int64_t spacing, int64_t* last, const std::atomic<bool>& abort,
                     const std::atomic<bool>& cancelled);
    void publishSpaced(Point point, int64_t spacing, int64_t* last);
    void publish(Point point);
    void finish();

    std::unique_ptr<Point[]> _points;
    int64_t _room = 0;
    std::atomic<int64_t> _count{0};
    std::atomic<bool> _finished{false};
    std::atomic<uint32_t> _progress{0}; // rises every few points and at the end: what waiters wait on
};
