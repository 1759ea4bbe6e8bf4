// The practice journal's cost to the main thread.
//
// Prints `name: value unit` lines:
//   journal_write_worst_ms: the longest a call that records a stretch of practice keeps the main
//     thread, over 2,000 stretches recorded while the journal's thread writes them to SQLite;
//     beside it, the worst of the same writes done directly on the calling thread (what the
//     window would suffer without the journal's thread), measured in the same run.
#include "practice/journal/QV_JournalDatabase.h"
#include "practice/journal/QV_PracticeJournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kStretches = 2000;

QV_PracticeStretch stretch(int i)
{
    QV_PracticeStretch s;
    s.songKey = "fingerprint" + QString::number(i % 7);
    s.songTitle = "A song";
    s.loopName = "Loop 1";
    s.startedAt = QDateTime::currentDateTimeUtc();
    s.seconds = 45;
    s.repeats = 6;
    s.speedFromPercent = 70;
    s.speedToPercent = 85;
    return s;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    double worstQueued = 0, worstDirect = 0;
    {
        QV_PracticeJournal journal(dir.path() + "/queued.sqlite");
        QSignalSpy opened(&journal, &QV_PracticeJournal::opened);
        journal.open();
        opened.wait(10000);
        for (int i = 0; i < kStretches; ++i) {
            QElapsedTimer timer;
            timer.start();
            journal.record(stretch(i));
            worstQueued = std::max(worstQueued, double(timer.nsecsElapsed()) / 1e6);
            if (i % 50 == 0)
                QCoreApplication::processEvents(); // the window's own events go on meanwhile
        }
        journal.flush();
    }
    {
        QV_JournalDatabase database(dir.path() + "/direct.sqlite");
        database.open();
        for (int i = 0; i < kStretches; ++i) {
            QElapsedTimer timer;
            timer.start();
            database.add(stretch(i));
            worstDirect = std::max(worstDirect, double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("journal_write_worst_ms: %.3f ms (over %d stretches; written directly on the calling thread: %.3f ms worst)\n",
                worstQueued, kStretches, worstDirect);
    return 0;
}
