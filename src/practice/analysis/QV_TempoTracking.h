#pragma once
// The tempo and beats of a song from its onset detection function:
// 1. a first estimate of the beat period from aubio's tempo tracker, confirmed and made exact by
//    the autocorrelation of the detection function;
// 2. the metrical level: of the period, its half and its double, the fastest whose pulses carry
//    nearly as much of the onsets as the best of them (a click every second is 60 BPM, not 120;
//    a kick and snare on every quarter under quiet eighth hats is the quarter);
// 3. beats placed by dynamic programming (each beat where much starts, about one period after
//    the last), each then set on the peak of its onset to a fraction of a hop;
// 4. the tempo from a straight-line fit of the beats, which averages out the hop's grain.
// A song without a clear, steady beat gets no tempo.
#include "practice/analysis/QV_OnsetDetection.h"

#include <vector>

struct QV_TempoResult {
    bool found = false;
    double beatsPerMinute = 0;
    std::vector<double> beatSeconds;
};

QV_TempoResult trackTempo(const QV_OnsetDetection& detection, size_t frames, double sampleRate);
