/*
 * Reads and writes the routines' settings through QSettings, opened anew in each call, so nothing
 * is cached here between calls. Each reader takes its fallbacks from a default-constructed struct
 * and checks every value by kind. The count-in is also brought into range as it is read, while the
 * trainer's plan is returned as found and its reader must sanitise it against the player's speed
 * range. Writers store what they are given.
 */
#include "practice/QV_RoutineSettings.h"

#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// A missing key fails the conversion and gives the fallback. The finite check is needed as well,
// because the texts "nan" and "inf" convert successfully.
double readNumber(const QSettings& file, const QString& key, double fallback)
{
    bool ok = false;
    const double value = file.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// A count read as a number, kept where an int can hold it (the caller clamps it further).
int readCount(const QSettings& file, const QString& key, int fallback)
{
    return int(std::clamp(readNumber(file, key, fallback), -1e6, 1e6));
}

// Compared as text because QVariant's own conversion takes nearly any non-empty string as true;
// here "off" or "yes" gives the fallback, and " TRUE " still reads as true.
bool readFlag(const QSettings& file, const QString& key, bool fallback)
{
    const QVariant value = file.value(key);
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

} // namespace

// Returns a corrected copy and leaves this one alone. The tempo test is a negated range so that
// NaN, which fails every comparison, also ends as 0: 15 becomes 0, 20 stays.
QV_CountInSettings QV_CountInSettings::sanitised() const
{
    QV_CountInSettings s = *this;
    s.clicks = std::clamp(clicks, kMinimumClicks, kMaximumClicks);
    // std::clamp would let NaN through, so it is caught first; infinity also becomes 0.5 rather
    // than 1.
    s.volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.5;
    // Slower than 20 or faster than 400 BPM is no tempo to count in at.
    if (!(tappedBeatsPerMinute >= 20 && tappedBeatsPerMinute <= 400))
        s.tappedBeatsPerMinute = 0;
    return s;
}

QString QVRoutineSettings::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quaverly/Routines.conf");
}

QV_SpeedTrainerPlan QVRoutineSettings::readTrainerPlan()
{
    const QSettings file(filePath(), QSettings::IniFormat);
    const QV_SpeedTrainerPlan defaults;
    QV_SpeedTrainerPlan plan;
    plan.startPercent = readNumber(file, QStringLiteral("SpeedTrainer/start"), defaults.startPercent);
    plan.stepPercent = readNumber(file, QStringLiteral("SpeedTrainer/step"), defaults.stepPercent);
    plan.repeatsPerStep = readCount(file, QStringLiteral("SpeedTrainer/repeatsPerStep"), defaults.repeatsPerStep);
    plan.targetPercent = readNumber(file, QStringLiteral("SpeedTrainer/target"), defaults.targetPercent);
    plan.restartAtTarget = readFlag(file, QStringLiteral("SpeedTrainer/startAgainAtTarget"), defaults.restartAtTarget);
    return plan;
}

// The keys must stay the same as in readTrainerPlan(): a key renamed on one side makes the reader
// fall back to the default. The last one differs from its field's name.
void QVRoutineSettings::writeTrainerPlan(const QV_SpeedTrainerPlan& plan)
{
    QSettings file(filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("SpeedTrainer/start"), plan.startPercent);
    file.setValue(QStringLiteral("SpeedTrainer/step"), plan.stepPercent);
    file.setValue(QStringLiteral("SpeedTrainer/repeatsPerStep"), plan.repeatsPerStep);
    file.setValue(QStringLiteral("SpeedTrainer/target"), plan.targetPercent);
    file.setValue(QStringLiteral("SpeedTrainer/startAgainAtTarget"), plan.restartAtTarget);
}

// Values pass two checks, kind and then range: a stored count of 99 clicks reads as a number and
// comes back as 16, while "many" comes back as the default 4.
QV_CountInSettings QVRoutineSettings::readCountIn()
{
    const QSettings file(filePath(), QSettings::IniFormat);
    const QV_CountInSettings defaults;
    QV_CountInSettings s;
    s.on = readFlag(file, QStringLiteral("CountIn/on"), defaults.on);
    s.clicks = readCount(file, QStringLiteral("CountIn/clicks"), defaults.clicks);
    s.volume = readNumber(file, QStringLiteral("CountIn/volume"), defaults.volume);
    s.beforeEachRepeat = readFlag(file, QStringLiteral("CountIn/beforeEachRepeat"), defaults.beforeEachRepeat);
    s.tappedBeatsPerMinute = readNumber(file, QStringLiteral("CountIn/tappedTempo"), defaults.tappedBeatsPerMinute);
    return s.sanitised();
}

// Stores the values unclamped; readCountIn() brings them into range on the way back.
void QVRoutineSettings::writeCountIn(const QV_CountInSettings& s)
{
    QSettings file(filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("CountIn/on"), s.on);
    file.setValue(QStringLiteral("CountIn/clicks"), s.clicks);
    file.setValue(QStringLiteral("CountIn/volume"), s.volume);
    file.setValue(QStringLiteral("CountIn/beforeEachRepeat"), s.beforeEachRepeat);
    file.setValue(QStringLiteral("CountIn/tappedTempo"), s.tappedBeatsPerMinute);
}

bool QVRoutineSettings::readPanelShown()
{
    const QSettings file(filePath(), QSettings::IniFormat);
    // Only a stored "false" or "0" hides the panel; a missing or unreadable value shows it.
    return readFlag(file, QStringLiteral("Panel/shown"), true);
}

void QVRoutineSettings::writePanelShown(bool shown)
{
    QSettings file(filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("Panel/shown"), shown);
}
