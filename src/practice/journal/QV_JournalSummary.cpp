/*
 * Reduces stretches to what the charts draw: minutes per local day, the distinct song and loop
 * pairs, and the speeds of one pair. The functions keep no state, and the last two rely on the
 * stretches coming oldest first.
 */
#include "practice/journal/QV_JournalSummary.h"

#include <algorithm>

QVector<double> QVJournalSummary::minutesPerDay(const QVector<QV_PracticeStretch>& stretches, QDate lastDay, int days)
{
    QVector<double> minutes(std::max(0, days), 0.0);
    for (const QV_PracticeStretch& s : stretches) {
        // With 28 days, a stretch begun on lastDay has back 0 and lands at index 27; one begun 27
        // days earlier lands at 0. Later days give a negative back and are skipped.
        const qint64 back = s.startedAt.toLocalTime().date().daysTo(lastDay);
        if (back >= 0 && back < days)
            minutes[days - 1 - int(back)] += std::max(0.0, s.seconds) / 60.0;
    }
    return minutes;
}

QVector<QVJournalSummary::Practised> QVJournalSummary::practised(const QVector<QV_PracticeStretch>& stretches)
{
    QVector<Practised> found;
    // Walking from the newest end makes the first match the latest one, so its title is kept.
    for (auto s = stretches.crbegin(); s != stretches.crend(); ++s) {
        const bool known = std::any_of(found.cbegin(), found.cend(), [&s](const Practised& p) {
            return p.songKey == s->songKey && p.loopName == s->loopName;
        });
        if (!known)
            found.append({s->songKey, s->songTitle, s->loopName});
    }
    return found;
}

QVector<QVJournalSummary::SpeedPoint> QVJournalSummary::speedReached(const QVector<QV_PracticeStretch>& stretches,
                                                                     const QString& songKey, const QString& loopName)
{
    QVector<SpeedPoint> points;
    for (const QV_PracticeStretch& s : stretches)
        if (s.songKey == songKey && s.loopName == loopName)
            points.append({s.startedAt, std::max(s.speedFromPercent, s.speedToPercent)});
    return points;
}
