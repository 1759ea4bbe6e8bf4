// The practice journal on a real SQLite file: stretches written on the journal's thread come
// back after the program starts again; a stretch reported written survives the program being
// killed (SIGKILL) in the middle of a session; a broken file is set aside, never deleted, and a
// fresh journal started with a message; CSV export quotes what needs quoting.
#include "practice/journal/QV_JournalDatabase.h"
#include "practice/journal/QV_PracticeJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Builds the same stretch for the same number, so a test can compute what it expects instead of
// keeping it. For 4: song1, no loop name, 34 s, 4 repeats, 70 to 74 %. The repeats hold the number
// itself, which lets a row read back be matched to its place in the writing order.
QV_PracticeStretch stretch(int i)
{
    QV_PracticeStretch s;
    s.songKey = QString("song%1").arg(i % 3);
    // The comma and the quotes in the title give the CSV test something to quote.
    s.songTitle = QString("Song, \"number\" %1").arg(i % 3);
    s.loopName = i % 2 ? QString("Loop 1") : QString(); // the whole song: no loop name at all
    s.startedAt = QDateTime::fromMSecsSinceEpoch(1765000000000LL + i * 60000LL, Qt::UTC);
    s.seconds = 30 + i;
    s.repeats = i;
    s.speedFromPercent = 70;
    s.speedToPercent = 70 + i;
    return s;
}

// Opens the journal and spins the event loop until `opened` reports, for at most 10 s. The signal
// carries success first and the text for the user second; on a timeout the result is false and
// `message` stays untouched.
bool openJournal(QV_PracticeJournal& journal, QString* message = nullptr)
{
    // wait() counts only an emission that arrives while it runs, so this relies on `opened` being
    // delivered after open() has returned.
    QSignalSpy opened(&journal, &QV_PracticeJournal::opened);
    journal.open();
    if (!opened.wait(10000))
        return false;
    if (message)
        *message = opened.first().at(1).toString();
    return opened.first().at(0).toBool();
}

TEST(PracticeJournal, StretchesComeBackAfterAStartAgain)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Journal.sqlite";
    {
        QV_PracticeJournal journal(path);
        QString message;
        ASSERT_TRUE(openJournal(journal, &message));
        EXPECT_TRUE(message.isEmpty());
        for (int i = 0; i < 5; ++i)
            journal.record(stretch(i));
    } // quit: what was queued is written
    QV_PracticeJournal again(path);
    ASSERT_TRUE(openJournal(again));
    const QVector<QV_PracticeStretch> back = again.stretches();
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back[3].songTitle, stretch(3).songTitle);
    EXPECT_EQ(back[3].loopName, "Loop 1");
    EXPECT_EQ(back[3].startedAt, stretch(3).startedAt);
    EXPECT_EQ(back[3].repeats, 3);
    EXPECT_EQ(back[4].speedToPercent, 74);
    // A second, direct connection to a file already opened twice: a version equal to the number of
    // migrations shows that opening again does not count them again.
    QV_JournalDatabase database(path);
    ASSERT_TRUE(database.open());
    EXPECT_EQ(database.schemaVersion(), QV_JournalDatabase::migrations().size()) << "every migration is applied once";
}

// The child side of the SIGKILL test: writes stretches until it is killed, printing how many are
// written (committed) after each.
TEST(PracticeJournal, ChildWritesUntilKilled)
{
    // The variable is set only by the parent test; without this skip an ordinary run would never
    // leave the loop below.
    const QString path = qEnvironmentVariable("QV_JOURNAL_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "run by the SIGKILL test only";
    QV_PracticeJournal journal(path);
    ASSERT_TRUE(openJournal(journal));
    // The flush matters: stdout to a pipe is buffered in blocks, so the parent would see the
    // counts late, and a kill would lose those still held.
    QObject::connect(&journal, &QV_PracticeJournal::written, [](int count) {
        std::printf("written %d\n", count);
        std::fflush(stdout);
    });
    for (int i = 0;; ++i) {
        journal.record(stretch(i));
        // Runs the event loop between records and paces the writing.
        QTest::qWait(2);
    }
}

TEST(PracticeJournal, WhatWasWrittenSurvivesAKill)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Journal.sqlite";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QV_JOURNAL_CHILD", path);
    child.setProcessEnvironment(environment);
    // The test program starts itself, filtered down to the one child test.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PracticeJournal.ChildWritesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    int reported = 0;
    QByteArray output;
    // At most 1500 polls of up to 20 ms; a poll ends early when output arrives.
    for (int waited = 0; reported < 40 && waited < 30000; waited += 20) {
        child.waitForReadyRead(20);
        output += child.readAllStandardOutput();
        const int at = output.lastIndexOf("written ");
        // A read can end inside a number: "written 41" cut to "written 4" gives 4, and nothing
        // after the space gives 0. The count can therefore only come out too low, never claim more
        // than was written.
        if (at >= 0)
            reported = output.mid(at + 8).split('\n').first().toInt();
    }
    ASSERT_GE(reported, 40) << "the child wrote too little: " << output.constData();
    child.kill(); // SIGKILL, in the middle of writing
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    QV_PracticeJournal journal(path);
    QString message;
    ASSERT_TRUE(openJournal(journal, &message));
    EXPECT_TRUE(message.isEmpty()) << "a killed program leaves a sound journal: " << message.toStdString();
    const QVector<QV_PracticeStretch> back = journal.stretches();
    // At least, not exactly: the child may have written more between the last line read and the
    // kill.
    EXPECT_GE(back.size(), reported) << "every stretch reported written is there";
    for (int i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i].repeats, i) << "in order, none torn";
}

TEST(PracticeJournal, ABrokenFileIsSetAsideAndAFreshJournalStarted)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a database", QByteArray("this is not a database at all, just text\n").repeated(200)},
        {"a database cut short", QByteArray()}, // filled below from a real journal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Journal.sqlite";
        // Kept outside the blocks below, because the file set aside is compared with exactly these
        // bytes.
        QByteArray bytes = c.bytes;
        if (bytes.isEmpty()) {
            {
                QV_PracticeJournal journal(path);
                ASSERT_TRUE(openJournal(journal));
                for (int i = 0; i < 200; ++i)
                    journal.record(stretch(i));
            }
            QV_JournalDatabase checkpoint(path); // fold the log into the file, then cut the file
            ASSERT_TRUE(checkpoint.open());
            QFile::remove(path + "-wal");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
            bytes = bytes.left(bytes.size() / 2);
            bytes[200] = char(0xff); // and spoil the header's page counts
        }
        {
            // The block closes the file, so all bytes are on it before the journal opens it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QV_PracticeJournal journal(path);
        QString message;
        // A broken file still counts as a successful open; only the message tells it apart from an
        // ordinary one.
        ASSERT_TRUE(openJournal(journal, &message));
        EXPECT_FALSE(message.isEmpty()) << "the user is told";
        QFile aside(path + ".corrupt");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the broken file is kept";
        EXPECT_EQ(aside.readAll(), bytes);
        journal.record(stretch(7));
        EXPECT_EQ(journal.stretches().size(), 1) << "the fresh journal works";
    }
}

TEST(PracticeJournal, CsvQuotesWhatNeedsQuoting)
{
    // 31 s is 0.5166 minutes, written as 0.52; each quote in the title is doubled and the whole
    // field quoted.
    const QString csv = QV_PracticeJournal::toCsv({stretch(1)});
    const QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "started (UTC),song,loop,minutes,repeats,speed from %,speed to %,song key");
    EXPECT_EQ(lines[1].toStdString(), "2025-12-06T05:47:40Z,\"Song, \"\"number\"\" 1\",Loop 1,0.52,1,70.0,71.0,song1");
    QTemporaryDir dir;
    ASSERT_TRUE(QV_PracticeJournal::exportCsv({stretch(1)}, dir.path() + "/journal.csv"));
    QFile file(dir.path() + "/journal.csv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), csv);
}

} // namespace
