/*
 * Builds a pyramid of peaks and answers queries from it. The constructor fills _levels from finest
 * to coarsest and no other method changes them. columns() turns each pixel column into a range of
 * frames for peakOver(), which picks a level by the range's length and lets peakAtLevel() work
 * down to finer levels for the ends.
 */
#include "practice/QV_Waveform.h"

#include <algorithm>
#include <cmath>

namespace {
QV_Peak merged(QV_Peak a, QV_Peak b) { return {std::min(a.low, b.low), std::max(a.high, b.high)}; }

std::vector<QV_Peak> coarserLevel(const std::vector<QV_Peak>& finer)
{
    // Rounded up so that a short last group still gets a peak: 9 finer peaks make 3, the last from
    // a single one.
    std::vector<QV_Peak> coarser((finer.size() + QV_Waveform::kLevelFactor - 1) / QV_Waveform::kLevelFactor);
    for (size_t i = 0; i < finer.size(); ++i)
        coarser[i / QV_Waveform::kLevelFactor] = merged(coarser[i / QV_Waveform::kLevelFactor], finer[i]);
    return coarser;
}

// Levels stop once a level is small enough to draw a whole song on any screen in one pass.
constexpr size_t kCoarsestPeaks = 2048;
} // namespace

QV_Waveform::QV_Waveform(std::vector<QV_Peak> finest, uint64_t frames, double sampleRate)
    : _frames(frames), _sampleRate(sampleRate)
{
    if (finest.empty())
        return;
    _levels.push_back(std::move(finest));
    // 10000 finest peaks give levels of 10000, 2500 and 625, where it stops.
    while (_levels.back().size() > kCoarsestPeaks)
        _levels.push_back(coarserLevel(_levels.back()));
}

uint64_t QV_Waveform::framesPerPeak(int level) const
{
    uint64_t frames = kFinestFrames;
    for (int i = 0; i < level; ++i)
        frames *= kLevelFactor;
    return frames;
}

int QV_Waveform::levelFor(uint64_t frames) const
{
    int level = 0;
    // Picks the coarsest level whose peak is no longer than the range: 5000 frames give level 2
    // (4096 frames per peak) if the song has that many levels.
    while (level + 1 < levelCount() && framesPerPeak(level + 1) <= frames)
        ++level;
    return level;
}

QV_Peak QV_Waveform::peakOver(uint64_t first, uint64_t end) const
{
    if (isEmpty() || end <= first || first >= _frames)
        return {};
    return peakAtLevel(levelFor(end - first), first, std::min(end, _frames));
}

// The whole peaks of `level` that lie inside [first, end), and the two ends left over from the
// level below, down to the finest level, which takes every peak the range touches.
QV_Peak QV_Waveform::peakAtLevel(int level, uint64_t first, uint64_t end) const
{
    const std::vector<QV_Peak>& peaks = _levels[size_t(level)];
    const uint64_t step = framesPerPeak(level);
    QV_Peak peak;
    if (level == 0) {
        const size_t to = std::min(peaks.size(), size_t((end + step - 1) / step));
        for (size_t i = size_t(first / step); i < to; ++i)
            peak = merged(peak, peaks[i]);
        return peak;
    }
    // For frames 1000 to 5000 at 1024 per peak, whole is 1 and wholeEnd is 4. Peaks 1 to 3 cover
    // 1024 to 4096, and 1000 to 1024 and 4096 to 5000 go to the level below.
    const uint64_t whole = (first + step - 1) / step, wholeEnd = end / step;
    // A range longer than a peak can still hold no whole one: 500 to 1600 at 1024 per peak gives 1
    // for both.
    if (whole >= wholeEnd)
        return peakAtLevel(level - 1, first, end);
    for (size_t i = size_t(whole); i < size_t(wholeEnd) && i < peaks.size(); ++i)
        peak = merged(peak, peaks[i]);
    if (first < whole * step)
        peak = merged(peak, peakAtLevel(level - 1, first, whole * step));
    if (wholeEnd * step < end)
        peak = merged(peak, peakAtLevel(level - 1, wholeEnd * step, end));
    return peak;
}

void QV_Waveform::columns(double firstFrame, double framesPerColumn, int columns, std::vector<QV_Peak>& out) const
{
    out.assign(size_t(std::max(columns, 0)), QV_Peak{});
    if (isEmpty() || framesPerColumn <= 0)
        return;
    for (int c = 0; c < columns; ++c) {
        const double from = firstFrame + framesPerColumn * c;
        const double to = from + framesPerColumn;
        if (to <= 0)
            continue;
        if (from >= double(_frames))
            break;
        const uint64_t first = uint64_t(std::max(0.0, std::floor(from)));
        // Rounding outwards gives a column at least one frame. At 0.25 frames per column, 10.0 to
        // 10.25 and 10.25 to 10.5 both ask for frame 10.
        out[size_t(c)] = peakOver(first, std::max(first + 1, uint64_t(std::ceil(to))));
    }
}

uint64_t QV_Waveform::memoryBytes() const
{
    uint64_t bytes = sizeof(*this);
    for (const auto& level : _levels)
        bytes += level.capacity() * sizeof(QV_Peak);
    return bytes;
}
