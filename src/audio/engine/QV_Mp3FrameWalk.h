#pragma once
// MPEG audio frames found by their headers alone. Each header gives its frame's length, so a walk
// from one frame to the next finds every frame's place in a few microseconds per thousand frames,
// where the demuxer, which also parses each frame, takes half a microsecond per frame.
//
// The walk keeps to the frames the demuxer would give for a clean stream: it stops at the first
// place that holds no frame of the same version, layer and rate as the first one (junk, a tag, a
// free-format frame, a change of stream), so that a frame's count from the first is the count the
// demuxer reaches there. Past that place only the demuxer knows the way.
#include <cstdint>

class QV_FileWindow;

class QV_Mp3FrameWalk {
public:
    // Walks the file `file` reads from `firstFrame` on, where the demuxer's first packet starts;
    // `file` must outlive the walk.
    QV_Mp3FrameWalk(QV_FileWindow& file, int64_t firstFrame);

    // Whether a whole frame lies at the walk's place. False before the first frame too when no
    // frame starts at `firstFrame`.
    bool atFrame() const { return _length > 0; }
    int64_t position() const { return _at; }
    int64_t index() const { return _index; } // frames before this one, from the first
    int samplesPerFrame() const { return _samplesPerFrame; }
    // On to the next frame; atFrame() tells whether there is one.
    void next();

private:
    // The length of the frame whose header is at `at`, or 0 if no frame like the first starts there.
    int frameLengthAt(int64_t at) const;
    // The four header bytes at `at` as one word; false where the file has no four bytes there.
    bool headerAt(int64_t at, uint32_t* header) const;

    QV_FileWindow& _file;
    int64_t _at;
    int64_t _index = 0;
    int _length = 0;
    uint32_t _fixedBits = 0; // the first header's version, layer and rate
    int _samplesPerFrame = 0;
};
