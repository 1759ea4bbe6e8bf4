#pragma once
// Runs the whole analysis of a song: the mono mix, the onsets, then the tempo and beats on this
// thread while the key and tuning are found on the others (input.threads in all). Called on a
// worker thread; reads only the samples it is given. Once input.stop is set it returns soon,
// with nothing found.
#include "practice/analysis/QV_AnalysisInput.h"
#include "practice/analysis/QV_SongAnalysis.h"

QV_SongAnalysis analyseSong(const QV_AnalysisInput& input);
