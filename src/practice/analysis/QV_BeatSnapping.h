#pragma once
// Loop edges and the song's analysis: an edge set or dragged near a beat or an onset snaps to
// it; "loop these bars" makes a loop of whole bars from the beat that is playing.
#include "practice/analysis/QV_SongAnalysis.h"

#include <optional>
#include <utility>

namespace QVBeatSnapping {
// How near an edge set by a command (a key, the loop button, a pedal) must be to a beat or an
// onset to snap to it. The mark is taken where the user hears, so what is left is the player's
// own timing: a press meant for a beat lands within about 50 ms of it (players anticipate by
// 20-50 ms and spread 20-40 ms about that), and sounds 80 ms or more apart are heard as two, so a
// mark that far from every beat and onset was put there on purpose.
constexpr double kSnapSeconds = 0.07;

// The beat or onset nearest to `seconds` if it lies within `reach`; otherwise `seconds` itself.
double snapped(double seconds, const QV_SongAnalysis& analysis, double reach = kSnapSeconds);

// A loop of `bars` bars of `beatsPerBar` beats from the beat at or before `seconds`: start and
// end in seconds. Past the last beat tracked, beats go on at the tempo. None without a tempo.
std::optional<std::pair<double, double>> barsFrom(double seconds, const QV_SongAnalysis& analysis, int bars,
                                                   int beatsPerBar = 4);
} // namespace QVBeatSnapping
