#pragma once
// The journal's SQLite file, opened on the thread that uses it: the schema brought up to date by
// numbered migrations (PRAGMA user_version holds the last one applied), write-ahead logging so a
// stretch committed is kept even if the program is killed right after, and a file that is not a
// sound journal (not a database, failing its integrity check, or from a newer program) set aside
// under a ".corrupt" name with its -wal and -shm files, and started afresh, with a message. A
// file that cannot be opened and cannot be moved either (its folder cannot be written) is left
// as it is, and open() fails without a message: the failed writes say why.
#include "practice/journal/QV_PracticeStretch.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <optional>

class QV_JournalDatabase {
public:
    // The migrations, in order; the first is number 1.
    static const QVector<QStringList>& migrations();

    explicit QV_JournalDatabase(QString path);
    ~QV_JournalDatabase();
    QV_JournalDatabase(const QV_JournalDatabase&) = delete;
    QV_JournalDatabase& operator=(const QV_JournalDatabase&) = delete;

    // Opens (or makes) the file; false if even a fresh one could not be made.
    bool open();
    // Set when the file was set aside, or anything else went wrong; empty otherwise.
    QString message() const { return _message; }
    int schemaVersion();

    // False when the stretch could not be written; writeError() then says why.
    bool add(const QV_PracticeStretch& stretch);
    QString writeError() const { return _writeError; }
    // After a failed write: the file is let go (nothing of it held open meanwhile), and later
    // opened again, migrations and all but never set aside, so that a file or folder that was
    // read-only or missing is taken afresh.
    void close();
    bool reopen();
    QVector<QV_PracticeStretch> all();

private:
    bool openConnection();
    bool isSound();
    bool migrate();
    // False, with nothing moved, when there is no file or it cannot be moved.
    bool setAside();

    QString _path;
    QString _connection;
    QString _message;
    QString _writeError;
};
