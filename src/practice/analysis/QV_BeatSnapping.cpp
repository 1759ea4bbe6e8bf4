#include "practice/analysis/QV_BeatSnapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The time in `times` (in order) nearest to `seconds`, or none.
std::optional<double> nearest(const std::vector<double>& times, double seconds)
{
    if (times.empty())
        return std::nullopt;
    const auto after = std::lower_bound(times.begin(), times.end(), seconds);
    if (after == times.begin())
        return *after;
    if (after == times.end())
        return times.back();
    return seconds - *(after - 1) <= *after - seconds ? *(after - 1) : *after;
}
} // namespace

double QVBeatSnapping::snapped(double seconds, const QV_SongAnalysis& analysis, double reach)
{
    double best = seconds, distance = reach;
    for (const std::vector<double>* times : {&analysis.beatSeconds, &analysis.onsetSeconds})
        if (const std::optional<double> t = nearest(*times, seconds); t && std::fabs(*t - seconds) <= distance) {
            distance = std::fabs(*t - seconds);
            best = *t;
        }
    return best;
}

std::optional<std::pair<double, double>> QVBeatSnapping::barsFrom(double seconds, const QV_SongAnalysis& analysis, int bars,
                                                                  int beatsPerBar)
{
    const std::vector<double>& beats = analysis.beatSeconds;
    if (!analysis.tempoFound || beats.empty() || analysis.beatsPerMinute <= 0 || bars <= 0 || beatsPerBar <= 0)
        return std::nullopt;
    const double period = 60.0 / analysis.beatsPerMinute;
    // The beat playing: the last at or before `seconds` (a hair of slack for a position that
    // sits on the beat itself), or the first if the music has not begun.
    const auto upTo = std::upper_bound(beats.begin(), beats.end(), seconds + 1e-6);
    const size_t first = upTo == beats.begin() ? 0 : size_t(upTo - beats.begin()) - 1;
    const size_t last = first + size_t(bars) * size_t(beatsPerBar);
    const double end = last < beats.size() ? beats[last] : beats.back() + double(last - (beats.size() - 1)) * period;
    return std::make_pair(beats[first], end);
}
