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
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.start(QThread::LowPriority);
}

QV_PracticeJournal::~QV_PracticeJournal()
{
    flush();
    // The database is closed on its own thread, where its connection was made.
    QMetaObject::invokeMethod(_worker, [this] { _database.reset(); }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
}

void QV_PracticeJournal::open()
{
    QV_JournalDatabase* database = _database.get();
    QMetaObject::invokeMethod(_worker, [this, database] {
        const bool ok = database->open();
        const QString message = database->message();
        QMetaObject::invokeMethod(this, [this, ok, message] { emit opened(ok, message); }, Qt::QueuedConnection);
    });
}

void QV_PracticeJournal::record(const QV_PracticeStretch& stretch)
{
    QV_JournalDatabase* database = _database.get();
    QMetaObject::invokeMethod(_worker, [this, database, stretch] {
        if (!database->add(stretch))
            return;
        QMetaObject::invokeMethod(this, [this] { emit written(++_written); }, Qt::QueuedConnection);
    });
}

void QV_PracticeJournal::flush()
{
    QMetaObject::invokeMethod(_worker, [] {}, Qt::BlockingQueuedConnection);
}

QVector<QV_PracticeStretch> QV_PracticeJournal::stretches()
{
    QVector<QV_PracticeStretch> result;
    QV_JournalDatabase* database = _database.get();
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
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(toCsv(stretches).toUtf8()) >= 0 && file.commit();
}
