#pragma once
// What the Practice window draws from the journal: the minutes practised on each of the last
// days (local days, the stretch counted on the day it began), the songs and loops practised,
// and the speed reached in each stretch of one song and loop.
#include "practice/journal/QV_PracticeStretch.h"

#include <QDate>
#include <QVector>

namespace QVJournalSummary {
// Minutes of the `days` days that end with `lastDay`, oldest first.
QVector<double> minutesPerDay(const QVector<QV_PracticeStretch>& stretches, QDate lastDay, int days);

struct Practised {
    QString songKey;
    QString songTitle; // the latest title the song was practised under
    QString loopName;  // empty: the whole song
    bool operator==(const Practised&) const = default;
};
// Each song and loop once, the one practised last first.
QVector<Practised> practised(const QVector<QV_PracticeStretch>& stretches);

struct SpeedPoint {
    QDateTime at;
    double percent = 0;
    bool operator==(const SpeedPoint&) const = default;
};
// The highest speed of each stretch of that song and loop, in the order they were practised.
QVector<SpeedPoint> speedReached(const QVector<QV_PracticeStretch>& stretches, const QString& songKey,
                                 const QString& loopName);
} // namespace QVJournalSummary
