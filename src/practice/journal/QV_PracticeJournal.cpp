/*
 * Runs the database on a worker thread and keeps the signals and the retry timer on the journal
 * object's own thread. Calls are posted to _worker as lambdas and run in the order queued, so a
 * read sees the writes asked for before it. Each write attempt posts its count and error back to
 * showWriteResult(), which starts or stops the timer that triggers the next attempt. _unwritten
 * and _reopenFirst belong to the worker thread and are touched without a lock, so other threads
 * must not use them.
 */
#include "practice/journal/QV_PracticeJournal.h"

#include "practice/journal/QV_JournalDatabase.h"

#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QStringList>

QV_PracticeJournal::QV_PracticeJournal(QString path, QObject* parent)
    : QObject(parent), _database(std::make_unique<QV_JournalDatabase>(std::move(path)))
{
    _thread.setObjectName("practice journal");
    _worker = new QObject;
    // The worker has no parent, since an object with one cannot be moved to another thread. It
    // serves as the target that lambdas are posted to.
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.start(QThread::LowPriority);
    _retry.setInterval(kRetryMs);
    // Only showWriteResult() starts this timer, so it does not tick while writes succeed.
    connect(&_retry, &QTimer::timeout, this, [this] { QMetaObject::invokeMethod(_worker, [this] { writeUnwritten(); }); });
}

QV_PracticeJournal::~QV_PracticeJournal()
{
    flush();
    // A last try for what waits; the database is closed on its own thread, where its connection
    // was made.
    QMetaObject::invokeMethod(_worker, [this] {
        writeUnwritten();
        // Blocking here guarantees that the database is gone before quit() ends the event loop
        // that runs these lambdas.
        _database.reset();
    }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
}

void QV_PracticeJournal::open()
{
    QV_JournalDatabase* database = _database.get();
    QMetaObject::invokeMethod(_worker, [this, database] {
        const bool ok = database->open();
        // A failed open is treated like a failed write: the next attempt to write reopens the file
        // first.
        _reopenFirst = !ok;
        if (!ok)
            database->close();
        const QString message = database->message();
        QMetaObject::invokeMethod(this, [this, ok, message] { emit opened(ok, message); }, Qt::QueuedConnection);
    });
}

void QV_PracticeJournal::record(const QV_PracticeStretch& stretch)
{
    QMetaObject::invokeMethod(_worker, [this, stretch] {
        _unwritten.push_back(stretch);
        writeUnwritten();
    });
}

void QV_PracticeJournal::writeUnwritten()
{
    if (_unwritten.isEmpty())
        return;
    if (_reopenFirst)
        _database->reopen();
    int written = 0;
    // Stops at the first failure so the order is kept: if the second of three fails, written is 1
    // and the last two stay queued.
    while (written < _unwritten.size() && _database->add(_unwritten[written]))
        ++written;
    _unwritten.remove(0, written);
    _reopenFirst = !_unwritten.isEmpty();
    QString error;
    if (_reopenFirst) {
        // The error must not be blank here, because showWriteResult() takes an empty one to mean
        // that nothing waits.
        error = _database->writeError().trimmed().isEmpty() ? tr("the file could not be written") : _database->writeError();
        _database->close();
    }
    QMetaObject::invokeMethod(this, [this, written, error] { showWriteResult(written, error); }, Qt::QueuedConnection);
}

void QV_PracticeJournal::showWriteResult(int count, const QString& error)
{
    for (int i = 0; i < count; ++i)
        emit written(++_written);
    // Also the usual way out while writes succeed, both being empty. During a lasting failure the
    // repeating timer simply keeps running.
    if (error == _cannotWrite)
        return;
    const bool wasFailing = !_cannotWrite.isEmpty();
    _cannotWrite = error;
    if (error.isEmpty()) {
        _retry.stop();
        if (wasFailing)
            emit writesAgain();
        return;
    }
    _retry.start();
    emit cannotWrite(error);
}

void QV_PracticeJournal::flush()
{
    // The empty call returns only once the worker has run everything queued before it. Called from
    // the worker's own thread it would deadlock.
    QMetaObject::invokeMethod(_worker, [] {}, Qt::BlockingQueuedConnection);
}

QVector<QV_PracticeStretch> QV_PracticeJournal::stretches()
{
    QVector<QV_PracticeStretch> result;
    QV_JournalDatabase* database = _database.get();
    // Capturing the local result by reference is sound only because this call blocks until the
    // lambda is done.
    QMetaObject::invokeMethod(_worker, [&result, database] { result = database->all(); }, Qt::BlockingQueuedConnection);
    return result;
}

void QV_PracticeJournal::readStretches()
{
    QV_JournalDatabase* database = _database.get();
    QMetaObject::invokeMethod(_worker, [this, database] {
        QVector<QV_PracticeStretch> read = database->all();
        QMetaObject::invokeMethod(this, [this, read = std::move(read)] { emit stretchesRead(read); }, Qt::QueuedConnection);
    });
}

namespace {
QString csvField(const QString& text)
{
    // A title such as Say "Hi", Bob becomes "Say ""Hi"", Bob"; text without commas, quotes or line
    // breaks passes unchanged.
    if (!text.contains(QChar(',')) && !text.contains(QChar('"')) && !text.contains(QChar('\n')) && !text.contains(QChar('\r')))
        return text;
    return "\"" + QString(text).replace("\"", "\"\"") + "\"";
}
} // namespace

QString QV_PracticeJournal::toCsv(const QVector<QV_PracticeStretch>& stretches)
{
    QString csv = "started (UTC),song,loop,minutes,repeats,speed from %,speed to %,song key\r\n";
    for (const QV_PracticeStretch& s : stretches) {
        const QStringList fields = {s.startedAt.toUTC().toString(Qt::ISODate), csvField(s.songTitle), csvField(s.loopName),
                                    QString::number(s.seconds / 60.0, 'f', 2), QString::number(s.repeats),
                                    QString::number(s.speedFromPercent, 'f', 1), QString::number(s.speedToPercent, 'f', 1),
                                    csvField(s.songKey)};
        csv += fields.join(',') + "\r\n";
    }
    return csv;
}

bool QV_PracticeJournal::exportCsv(const QVector<QV_PracticeStretch>& stretches, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed export
    // leaves an earlier file as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(toCsv(stretches).toUtf8()) >= 0 && file.commit();
}
