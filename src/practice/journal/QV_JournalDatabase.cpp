/*
 * Keeps stretches of practice in an SQLite file and reads them back in order of time. open()
 * connects, checks the file and brings its schema up to date; if any of that fails it moves the
 * file aside and begins a new one. The methods share one named connection, looked up by that name
 * when needed, so add() and all() depend on an earlier open() or reopen() that succeeded. The
 * schema version is stored in the file itself and tells migrate() which steps are still to run.
 */
#include "practice/journal/QV_JournalDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

const QVector<QStringList>& QV_JournalDatabase::migrations()
{
    // The index of a step is the version it starts from: step 0 takes a file from version 0 to 1.
    // New steps go at the end; a file already past a step never runs it again, so a change to an
    // old step would not reach it.
    static const QVector<QStringList> steps = {
        // 1: the stretches of practice.
        {"CREATE TABLE stretch (id INTEGER PRIMARY KEY, song_key TEXT NOT NULL, song_title TEXT NOT NULL,"
         " loop_name TEXT NOT NULL, started_at_ms INTEGER NOT NULL, seconds REAL NOT NULL,"
         " repeats INTEGER NOT NULL, speed_from REAL NOT NULL, speed_to REAL NOT NULL)",
         "CREATE INDEX stretch_by_time ON stretch (started_at_ms)",
         "CREATE INDEX stretch_by_song ON stretch (song_key, loop_name, started_at_ms)"},
    };
    return steps;
}

// Qt keeps connections in a table by name, so a random name keeps two journals in one process
// apart.
QV_JournalDatabase::QV_JournalDatabase(QString path)
    : _path(std::move(path)), _connection("journal-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

QV_JournalDatabase::~QV_JournalDatabase() { close(); }

void QV_JournalDatabase::close()
{
    if (QSqlDatabase::contains(_connection)) {
        {
            // The handle lives in its own block because removeDatabase() must not run while a
            // QSqlDatabase for that connection is still in scope. The false keeps the lookup from
            // opening the database.
            QSqlDatabase db = QSqlDatabase::database(_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_connection);
    }
}

bool QV_JournalDatabase::openConnection()
{
    if (_path.isEmpty())
        return false; // no folder to keep it in: SQLite would make a nameless one that is gone at quit
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", _connection);
    db.setDatabaseName(_path);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    // Write-ahead logging: a commit is one append to the log, and what was committed survives a
    // killed process; NORMAL sync loses nothing but on a power cut.
    return q.exec("PRAGMA journal_mode=WAL") && q.exec("PRAGMA synchronous=NORMAL") && q.exec("PRAGMA busy_timeout=2000");
}

bool QV_JournalDatabase::isSound()
{
    QSqlQuery q(QSqlDatabase::database(_connection));
    if (!q.exec("PRAGMA quick_check") || !q.next() || q.value(0).toString() != "ok")
        return false;
    const int version = schemaVersion();
    // The version is -1 if it cannot be read. A version above the number of known steps also
    // fails, so open() treats such a file like an unreadable one.
    return version >= 0 && version <= migrations().size();
}

// SQLite reports 0 for a new file, which makes migrate() begin with the first step.
int QV_JournalDatabase::schemaVersion()
{
    QSqlQuery q(QSqlDatabase::database(_connection));
    return q.exec("PRAGMA user_version") && q.next() ? q.value(0).toInt() : -1;
}

bool QV_JournalDatabase::migrate()
{
    QSqlDatabase db = QSqlDatabase::database(_connection);
    // With one step known, a new file starts at 0, runs step 0, is marked 1 and the loop ends. A
    // version of -1 skips the loop and fails the comparison at the end.
    for (int version = schemaVersion(); version >= 0 && version < migrations().size(); ++version) {
        if (!db.transaction())
            return false;
        QSqlQuery q(db);
        for (const QString& statement : migrations()[version])
            if (!q.exec(statement)) {
                db.rollback();
                return false;
            }
        // The version is written in the same transaction as the step's statements, so a step that
        // fails or is cut short leaves neither new tables nor a new number.
        if (!q.exec(QString("PRAGMA user_version=%1").arg(version + 1)) || !db.commit()) {
            db.rollback();
            return false;
        }
    }
    return schemaVersion() == migrations().size();
}

bool QV_JournalDatabase::setAside()
{
    // The connection has to let go of the file first; an open file cannot be renamed on every
    // platform.
    close();
    if (!QFile::exists(_path))
        return false;
    // An earlier file set aside is not overwritten: journal.db becomes journal.db.corrupt, the
    // next one journal.db.2.corrupt, then journal.db.3.corrupt.
    QString aside = _path + ".corrupt";
    for (int n = 2; QFile::exists(aside); ++n)
        aside = _path + "." + QString::number(n) + ".corrupt";
    if (!QFile::rename(_path, aside))
        return false;
    // SQLite finds the log and its index by the database's file name. They move along under the
    // new name, so the old data stays together and the new database does not meet a log that is
    // not its own.
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(_path + suffix))
            QFile::rename(_path + suffix, aside + suffix);
    _message = QCoreApplication::translate("QV_JournalDatabase",
                                           "The practice journal could not be read; it was moved to %1 and a new one was started.")
                   .arg(QDir::toNativeSeparators(aside));
    return true;
}

bool QV_JournalDatabase::open()
{
    _message.clear();
    // The order counts: the check needs a connection, and migrating comes last so that a damaged
    // file is not altered.
    if (!openConnection() || !isSound() || !migrate()) {
        // No file to set aside, or a folder that cannot be written: nothing is moved and the
        // journal stays shut; its writes fail and say why until it can be opened again.
        if (!setAside()) {
            close();
            return false;
        }
        if (!openConnection() || !migrate()) {
            // Replaces the message setAside() left, since no new journal was started after all.
            _message = QCoreApplication::translate("QV_JournalDatabase", "The practice journal %1 could not be made: %2")
                           .arg(QDir::toNativeSeparators(_path), QSqlDatabase::database(_connection).lastError().text());
            return false;
        }
    }
    return true;
}

namespace {
// The text columns are NOT NULL: a null string (no loop, no title) is written as an empty one.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

bool QV_JournalDatabase::add(const QV_PracticeStretch& s)
{
    QSqlQuery q(QSqlDatabase::database(_connection));
    q.prepare("INSERT INTO stretch (song_key, song_title, loop_name, started_at_ms, seconds, repeats, speed_from, speed_to)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The values are bound by position and must follow the order of the columns above.
    q.addBindValue(notNull(s.songKey));
    q.addBindValue(notNull(s.songTitle));
    q.addBindValue(notNull(s.loopName));
    q.addBindValue(s.startedAt.toMSecsSinceEpoch());
    q.addBindValue(s.seconds);
    q.addBindValue(s.repeats);
    q.addBindValue(s.speedFromPercent);
    q.addBindValue(s.speedToPercent);
    if (q.exec())
        return true;
    _writeError = q.lastError().text();
    return false;
}

// Unlike open(), this neither checks the file nor sets it aside, so a failed attempt leaves the
// file where it is.
bool QV_JournalDatabase::reopen()
{
    close();
    return openConnection() && migrate();
}

QVector<QV_PracticeStretch> QV_JournalDatabase::all()
{
    QVector<QV_PracticeStretch> stretches;
    QSqlQuery q(QSqlDatabase::database(_connection));
    // The id settles the order of stretches that began in the same millisecond. If the query fails
    // the result is empty, as for a journal without entries.
    if (!q.exec("SELECT song_key, song_title, loop_name, started_at_ms, seconds, repeats, speed_from, speed_to"
                " FROM stretch ORDER BY started_at_ms, id"))
        return stretches;
    while (q.next()) {
        QV_PracticeStretch s;
        s.songKey = q.value(0).toString();
        s.songTitle = q.value(1).toString();
        s.loopName = q.value(2).toString();
        // add() stores milliseconds since the epoch, so the same instant comes back, expressed in
        // UTC whatever zone it was recorded in.
        s.startedAt = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong(), Qt::UTC);
        s.seconds = q.value(4).toDouble();
        s.repeats = q.value(5).toInt();
        s.speedFromPercent = q.value(6).toDouble();
        s.speedToPercent = q.value(7).toDouble();
        stretches.push_back(s);
    }
    return stretches;
}
