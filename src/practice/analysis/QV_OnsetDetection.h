#pragma once
// Where things start in a mono signal: a detection function, one value per hop of 11.6 ms, that
// is high where notes and hits begin (the rise of the log-compressed spectrum, weighed alike in
// a low, a middle and a high band, so a kick counts as much as a cymbal), and the onsets picked
// from its peaks. The spectra come from aubio's FFT; the work is shared among threads by stretch.
#include "practice/analysis/QV_MonoView.h"

#include <atomic>
#include <vector>

struct QV_OnsetDetection {
    static constexpr int kWindow = 1024;
    static constexpr int kHop = 512;

    std::vector<float> strength; // one value per hop: the detection function
    std::vector<double> normalised; // the same with its slow swell taken away, in standard deviations
    std::vector<double> onsetSeconds;
    double hopSeconds = 0;
    double firstValueSeconds = 0; // the time strength[0] stands for

    double secondsOfValue(double index) const { return firstValueSeconds + index * hopSeconds; }
};

// Stops early (with a function that means nothing) once `stop` is set.
QV_OnsetDetection detectOnsets(const QV_MonoView& mono, double sampleRate, int threads,
                               const std::atomic<bool>* stop = nullptr);
