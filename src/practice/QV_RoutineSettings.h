#pragma once
// What the user chose for the practice routines, kept in a file of their own beside the user
// defaults: $XDG_CONFIG_HOME/Quaverly/Routines.conf (INI), group "SpeedTrainer" for the trainer's
// plan, "CountIn" for the count-in and "Panel" for whether their panel shows. The path is looked up on every call, so tests that point
// XDG_CONFIG_HOME elsewhere get theirs. A value that is missing or does not read as its kind
// falls back to its default; the caller keeps numbers in range.
#include "audio/engine/practice/QV_SpeedTrainerPlan.h"

#include <QString>

struct QV_CountInSettings {
    static constexpr int kMinimumClicks = 1, kMaximumClicks = 16;

    bool on = false;
    int clicks = 4;
    double volume = 0.5;          // 0..1, the clicks' own gain
    bool beforeEachRepeat = false; // also before each repeat of the loop, not only at the start
    double tappedBeatsPerMinute = 0; // the song's tempo as the user tapped it; 0: the analysed one

    QV_CountInSettings sanitised() const;
    bool operator==(const QV_CountInSettings&) const = default;
};

namespace QVRoutineSettings {
QString filePath();
QV_SpeedTrainerPlan readTrainerPlan();
void writeTrainerPlan(const QV_SpeedTrainerPlan& plan);
QV_CountInSettings readCountIn();
void writeCountIn(const QV_CountInSettings& settings);
// Shown unless the user hid it.
bool readPanelShown();
void writePanelShown(bool shown);
} // namespace QVRoutineSettings
