/*
 * Keeps the latest tap times, oldest first, and works out the tempo from their whole span,
 * dropping the oldest when full.
 */
#include "practice/QV_TapTempo.h"

#include <algorithm>

std::optional<double> QV_TapTempo::tap(double ms)
{
    if (_count > 0) {
        const double since = ms - _taps[size_t(_count - 1)];
        if (since < 0 || since > kNewCountAfterMs)
            _count = 0;
        else if (since < kShortestBeatMs)
            return beatsPerMinute();
    }
    if (_count == kTapsKept) {
        std::rotate(_taps.begin(), _taps.begin() + 1, _taps.end());
        --_count;
    }
    _taps[size_t(_count++)] = ms;
    return beatsPerMinute();
}

std::optional<double> QV_TapTempo::beatsPerMinute() const
{
    if (_count < 2)
        return std::nullopt;
    const double span = _taps[size_t(_count - 1)] - _taps[0];
    // Taps at 0, 500 and 1000 ms are two beats in 1000 ms: 60000 * 2 / 1000 = 120. Kept taps lie
    // at least 100 ms apart, so the span is not zero.
    return 60000.0 * (_count - 1) / span;
}
