#pragma once
// One stretch of practice: a song (by its fingerprint, with its title for people), the loop
// practised (empty for the whole song), when it began, how long it lasted, the repeats and the
// speeds it went from and to.
#include <QDateTime>
#include <QString>

struct QV_PracticeStretch {
    QString songKey;
    QString songTitle;
    QString loopName;
    QDateTime startedAt; // UTC
    double seconds = 0;
    int repeats = 0;
    double speedFromPercent = 100;
    double speedToPercent = 100;
};
