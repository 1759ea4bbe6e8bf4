#pragma once
// A tempo the user taps: the beats per minute of the spacing of the last taps. A pause of more
// than two seconds starts a new count; taps closer than 0.1 s (a key bouncing, 600 BPM) are
// ignored. Times are milliseconds of a steady clock.
#include <array>
#include <optional>

class QV_TapTempo {
public:
    static constexpr int kTapsKept = 8;
    static constexpr double kNewCountAfterMs = 2000;
    static constexpr double kShortestBeatMs = 100;

    // One tap at `ms`; the tempo once two taps or more make one.
    std::optional<double> tap(double ms);
    std::optional<double> beatsPerMinute() const;
    int tapCount() const { return _count; }
    void clear() { _count = 0; }

private:
    std::array<double, kTapsKept> _taps{}; // oldest first
    int _count = 0;
};
