/*
 * Words the analysis results and the trainer's progress for display, from plain numbers and
 * without keeping any state. Results that were not found give an empty text, except for the tempo,
 * which says so.
 */
#include "practice/analysis/QV_AnalysisText.h"

#include <QCoreApplication>

#include <cmath>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("QVAnalysisText", text); }

// Key names as musicians spell them: flats for the flat keys, sharps for the sharp ones.
const char* const kMajorNames[12] = {"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
const char* const kMinorNames[12] = {"C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "G♯", "A", "B♭", "B"};
} // namespace

QString QVAnalysisText::tempo(bool found, double beatsPerMinute, double speedPercent)
{
    if (!found || beatsPerMinute <= 0)
        return tr("no tempo found");
    const long bpm = std::lround(beatsPerMinute);
    // Speeds such as 99.96 % count as full speed.
    if (std::fabs(speedPercent - 100) < 0.05)
        return tr("%1 BPM").arg(bpm);
    // The slowed tempo comes from the unrounded one: 92.4 BPM at 150 % gives 139, where the
    // rounded 92 would give 138.
    return tr("%1 BPM → %2 at %3 %")
        .arg(bpm)
        .arg(std::lround(beatsPerMinute * speedPercent / 100))
        .arg(QString::number(speedPercent, 'g', 4));
}

QString QVAnalysisText::key(bool found, int tonic, bool minor, double pitchCents)
{
    if (!found || tonic < 0 || tonic > 11)
        return QString();
    // The remainder of a negative number is negative in C++, hence the added 12: C (0) at -100
    // cents gives -1, then 11, which is B.
    const int shifted = int(((tonic + std::lround(pitchCents / 100)) % 12 + 12) % 12);
    return minor ? tr("%1 minor").arg(QString::fromUtf8(kMinorNames[shifted]))
                 : tr("%1 major").arg(QString::fromUtf8(kMajorNames[shifted]));
}

QString QVAnalysisText::tuning(bool found, double cents)
{
    if (!found)
        return QString();
    const long rounded = std::lround(cents);
    // Beyond this test the rounded value is at least 1 either way, so "+0" or "−0" cannot appear.
    if (std::fabs(cents) < 0.5)
        return tr("in tune with A440");
    return tr("%1%2 cents from A440").arg(rounded > 0 ? "+" : "−").arg(std::labs(rounded));
}

double QVAnalysisText::pitchTunedToA440(double currentPitchCents, double tuningCents)
{
    // A shift of 200 cents on a song 14 cents sharp becomes 186.
    return currentPitchCents - tuningCents;
}

QString QVAnalysisText::trainerStatus(double currentPercent, double targetPercent, int step, int steps)
{
    return tr("%1 % → %2 %, step %3 of %4")
        .arg(QString::number(currentPercent, 'g', 4), QString::number(targetPercent, 'g', 4))
        .arg(step)
        .arg(steps);
}
