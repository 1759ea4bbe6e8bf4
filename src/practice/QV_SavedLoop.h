#pragma once
// One saved loop of a song: its name, its edges in seconds, the lead-in played before A on every
// repeat and the silence between repeats, and optionally the speed and pitch it was practised at.
//
// In Loops.plist a loop is a dictionary: "name" (string), "start" and "end" (reals, seconds),
// "leadIn" and "gap" (reals, seconds), "speed" (percent) and "pitch" (cents), the last two only
// when saved with the loop. Keys this program does not know are kept and written back.
#include <QString>
#include <QVariant>

#include <optional>

struct QV_SavedLoop {
    static constexpr double kMaxLeadInSeconds = 10.0;
    static constexpr double kMaxGapSeconds = 10.0;

    QString name;
    double start = 0;
    double end = 0;
    double leadIn = 0;
    double gap = 0;
    std::optional<float> speed;
    std::optional<float> pitch;
    QVariantMap otherKeys;

    // A record from the file, read as far as it makes sense: edges that are not finite numbers
    // make no loop (nothing); a negative edge is 0; edges in the wrong order are swapped; a
    // lead-in or gap that is not a number, or negative, is 0, and one too long is the longest;
    // a speed or pitch that is not a finite number (or a speed not above 0) is left out; a
    // missing or empty name is left empty for the store to fill in.
    static std::optional<QV_SavedLoop> fromRecord(const QVariant& record);
    QVariantMap toRecord() const;

    // The loop inside a song of `seconds`: edges past the end come back to the end.
    QV_SavedLoop clampedToLength(double seconds) const;
    bool operator==(const QV_SavedLoop&) const = default;
};
