#pragma once
// The audio an analysis reads: the song's channels as the sample store holds them (float,
// one buffer per channel), borrowed for the length of the analysis.
#include <atomic>
#include <cstdint>
#include <vector>

struct QV_AnalysisInput {
    std::vector<const float*> channels;
    uint64_t frames = 0;
    double sampleRate = 44100;
    // Threads the analysis may keep busy (the key and tuning take one of them).
    int threads = 2;
    // Set (by another thread) when the analysis is no longer wanted: it stops at the next frame
    // it would work out, and what it returns then means nothing.
    const std::atomic<bool>* stop = nullptr;
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};
