#pragma once
// What the transport area says about the song's analysis and the speed trainer.
#include <QString>

namespace QVAnalysisText {
// "92 BPM → 69 at 75 %"; at 100 % just "92 BPM"; "no tempo found" without one.
QString tempo(bool found, double beatsPerMinute, double speedPercent);
// The key moved by the pitch shift, in whole semitones: "A minor", with +200 cents "B minor".
QString key(bool found, int tonic, bool minor, double pitchCents);
// "+14 cents from A440", "in tune with A440" (within half a cent), nothing without a tuning.
QString tuning(bool found, double cents);
// The pitch that "Tune to A440" sets: the current shift less the song's offset from A440.
double pitchTunedToA440(double currentPitchCents, double tuningCents);
// "78 % → 90 %, step 3 of 5" (step counted from 1).
QString trainerStatus(double currentPercent, double targetPercent, int step, int steps);
} // namespace QVAnalysisText
