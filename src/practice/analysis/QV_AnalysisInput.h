#pragma once
// The audio an analysis reads: the song's channels as the sample store holds them (float,
// one buffer per channel), borrowed for the length of the analysis.
#include <cstdint>
#include <vector>

struct QV_AnalysisInput {
    std::vector<const float*> channels;
    uint64_t frames = 0;
    double sampleRate = 44100;
    // Threads the analysis may keep busy (the key and tuning take one of them).
    int threads = 2;
};
