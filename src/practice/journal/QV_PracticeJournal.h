#pragma once
// The practice journal as the program uses it: stretches of practice are handed over from the
// main thread and written by a thread of the journal's own, one transaction each, so neither the
// window nor the audio ever waits on the disk. Opening (with its migrations, or setting a broken
// file aside) happens on that thread too; opened() then carries the message, if any.
//
// A stretch that cannot be written (a folder or file made read-only, a full disk) is kept and
// tried again every second, and after each new stretch, in the order practised; cannotWrite()
// says so once, writesAgain() once everything kept is written. What is still unwritten when the
// program quits is lost.
#include "practice/journal/QV_PracticeStretch.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <memory>

class QV_JournalDatabase;

class QV_PracticeJournal : public QObject {
    Q_OBJECT
public:
    explicit QV_PracticeJournal(QString path, QObject* parent = nullptr);
    ~QV_PracticeJournal() override; // writes what is still queued, then closes

    // Any time after construction: the file opens on the journal's thread.
    void open();
    // Main thread, returns at once: the stretch is written on the journal's thread.
    void record(const QV_PracticeStretch& stretch);
    // Blocks until everything recorded so far is written (at quit, in tests).
    void flush();
    // Every stretch in the journal, oldest first (blocks while the journal's thread reads).
    QVector<QV_PracticeStretch> stretches();
    // The same without waiting: stretchesRead() brings them once the journal's thread has read
    // them (after everything recorded before this call).
    void readStretches();

    // The journal as CSV: a header line, then one line per stretch (text quoted as needed).
    static QString toCsv(const QVector<QV_PracticeStretch>& stretches);
    static bool exportCsv(const QVector<QV_PracticeStretch>& stretches, const QString& path);

signals:
    // On the main thread: the journal is open; `message` says what was wrong with the file if
    // it had to be set aside (empty otherwise).
    void opened(bool ok, const QString& message);
    // On the main thread: stretches written so far in this run.
    void written(int count);
    // On the main thread: the answer to readStretches().
    void stretchesRead(const QVector<QV_PracticeStretch>& stretches);
    // On the main thread: stretches wait unwritten, for `error` (SQLite's words); sent again only
    // when the error changes.
    void cannotWrite(const QString& error);
    // On the main thread: the stretches that waited are written.
    void writesAgain();

public:
    // How often stretches that could not be written are tried again.
    static constexpr int kRetryMs = 1000;

private:
    // On the journal's thread: writes what waits, oldest first, and tells the main thread.
    void writeUnwritten();
    // On the main thread: what the last attempt wrote, and the error if something still waits.
    void showWriteResult(int count, const QString& error);

    QThread _thread;
    QObject* _worker = nullptr; // lives on _thread; owns the database
    std::unique_ptr<QV_JournalDatabase> _database; // made here, used and freed on _thread
    int _written = 0;
    QVector<QV_PracticeStretch> _unwritten; // journal's thread only
    bool _reopenFirst = false;              // journal's thread only: the last write failed
    QString _cannotWrite;                   // main thread: the error shown, empty while writes succeed
    QTimer _retry;                          // main thread
};
