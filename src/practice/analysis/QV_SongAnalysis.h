#pragma once
// What the analysis of a song found: its tempo and beats, its onsets, its key and how far its
// tuning lies from A440. Each part says whether it was found; a song too short, silent or without
// a clear beat has no tempo rather than a wrong one.
#include <QMetaType>

#include <vector>

struct QV_SongAnalysis {
    bool tempoFound = false;
    double beatsPerMinute = 0;
    std::vector<double> beatSeconds;  // every beat the tracker placed, in order
    std::vector<double> onsetSeconds; // every note or hit that starts, in order

    bool keyFound = false;
    int keyTonic = 0;     // pitch class of the tonic, 0 = C .. 11 = B
    bool keyIsMinor = false;

    bool tuningFound = false;
    double tuningCents = 0; // how far the music sits above (+) or below (-) the grid of A440
};
Q_DECLARE_METATYPE(QV_SongAnalysis)
