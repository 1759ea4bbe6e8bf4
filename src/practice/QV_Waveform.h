#pragma once
// A song's waveform for drawing: the lowest and highest sample of every run of frames, at a few
// zoom levels. The finest level holds one peak per kFinestFrames frames; each coarser level
// merges kLevelFactor peaks of the one below, so a view at any zoom reads at most a few peaks per
// pixel column. Peaks are 16-bit (full scale 32767) over all channels together.
//
// Memory: two bytes per peak edge, 4/3 of the finest level over all levels, so a stereo song of
// 4-byte samples takes about 1/400 of its own size.
#include <cstddef>
#include <cstdint>
#include <vector>

struct QV_Peak {
    int16_t low = 0;
    int16_t high = 0;
    bool isSilent() const { return low == 0 && high == 0; }
};

class QV_Waveform {
public:
    static constexpr uint32_t kFinestFrames = 256;
    static constexpr uint32_t kLevelFactor = 4;
    static constexpr int16_t kFullScale = 32767;

    QV_Waveform() = default;
    // Takes the finest level (one peak per kFinestFrames frames of a song of `frames` frames) and
    // builds the coarser levels from it.
    QV_Waveform(std::vector<QV_Peak> finest, uint64_t frames, double sampleRate);

    bool isEmpty() const { return _frames == 0 || _levels.empty(); }
    uint64_t frames() const { return _frames; }
    double sampleRate() const { return _sampleRate; }
    int levelCount() const { return int(_levels.size()); }
    uint64_t framesPerPeak(int level) const;
    const std::vector<QV_Peak>& level(int index) const { return _levels[size_t(index)]; }

    // The peak over frames [first, end): the coarsest level's peaks that lie wholly inside, the
    // finer levels' at the two ends, so the answer is exact to within one finest peak at each
    // end and costs a few dozen reads at any length.
    QV_Peak peakOver(uint64_t first, uint64_t end) const;
    // One peak per column for `columns` columns of `framesPerColumn` frames from `firstFrame`
    // (columns past the song's end are silent).
    void columns(double firstFrame, double framesPerColumn, int columns, std::vector<QV_Peak>& out) const;

    // Bytes the peaks take.
    uint64_t memoryBytes() const;

private:
    int levelFor(uint64_t frames) const;
    QV_Peak peakAtLevel(int level, uint64_t first, uint64_t end) const;

    std::vector<std::vector<QV_Peak>> _levels;
    uint64_t _frames = 0;
    double _sampleRate = 0;
};
