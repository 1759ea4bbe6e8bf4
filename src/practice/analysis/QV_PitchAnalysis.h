#pragma once
// Key and tuning from the spectrum's peaks, read from the quarter-rate mono signal in windows of
// 0.74 s (1.35 Hz a bin, so a peak's frequency comes to a fraction of a cent once interpolated).
// Tuning: each peak's distance in cents from the nearest note of the equal-tempered grid on
// A440, averaged round the circle (a peak 49 cents sharp and one 49 flat are close) and weighted
// by the peaks' strength. Key: the peaks' strength gathered into twelve pitch classes (on the
// song's own tuning), correlated with the major and minor key profiles of Krumhansl and Kessler
// in all twelve keys; the best correlation names the key.
#include <atomic>
#include <vector>

struct QV_PitchResult {
    bool keyFound = false;
    int keyTonic = 0;
    bool keyIsMinor = false;
    bool tuningFound = false;
    double tuningCents = 0;
};

// Stops early (finding nothing) once `stop` is set.
QV_PitchResult analysePitch(const std::vector<float>& quarterRateMono, double quarterRate, int threads = 1,
                            const std::atomic<bool>* stop = nullptr);
