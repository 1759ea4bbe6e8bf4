// The Practice window over a journal file on disk: the minutes of each of the last four weeks'
// days as bars, the speed reached per song and loop over time as a line for the one chosen in
// its list, a stretch written while it shows drawn at once, and "Export as CSV…" through its
// save dialog into a file.
#include "practice/journal/QV_PracticeJournal.h"
#include "practice/window/QV_PracticeWindow.h"

#include <QBarSet>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineSeries>
#include <QPushButton>

namespace {

QV_PracticeStretch stretch(const QString& song, const QString& loop, int daysAgo, double minutes, double speedTo)
{
    QV_PracticeStretch s;
    s.songKey = "key-" + song;
    s.songTitle = song;
    s.loopName = loop;
    s.startedAt = QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(12, 0)).toUTC();
    s.seconds = minutes * 60;
    s.repeats = 3;
    s.speedFromPercent = speedTo - 10;
    s.speedToPercent = speedTo;
    return s;
}

class PracticeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSignalSpy opened(&journal, &QV_PracticeJournal::opened);
        journal.open();
        ASSERT_TRUE(opened.wait(5000));
        for (const QV_PracticeStretch& s : {stretch("Blue", "Verse", 30, 5, 60), stretch("Blue", "Verse", 3, 10, 70),
                                            stretch("Blue", "", 3, 2.5, 100), stretch("Blue", "Verse", 0, 4, 85),
                                            stretch("Red, \"live\"", "", 0, 6, 90)})
            journal.record(s);
        journal.flush();
        // The journal's notices of these writes are handed over now, while the window is hidden:
        // delivered later, each would make the shown window read again, and a test waiting for the
        // drawing of its own write could see one of those older readings instead.
        QCoreApplication::sendPostedEvents(&journal);
    }
    // Shows the window and waits until it has drawn what the journal holds.
    void showWindow()
    {
        QSignalSpy drawn(&window, &QV_PracticeWindow::shown);
        window.show();
        ASSERT_TRUE(drawn.wait(5000));
    }

    QTemporaryDir dir;
    QV_PracticeJournal journal{dir.filePath("Journal.sqlite")};
    QV_PracticeWindow window{&journal};
};

TEST_F(PracticeWindow, MinutesPerDayAndTheSpeedReachedPerSongAndLoop)
{
    showWindow();
    QBarSet* minutes = window.minutesPerDay();
    ASSERT_EQ(minutes->count(), QV_PracticeWindow::kDays);
    EXPECT_DOUBLE_EQ(minutes->at(QV_PracticeWindow::kDays - 1), 10.0) << "today: both songs";
    EXPECT_DOUBLE_EQ(minutes->at(QV_PracticeWindow::kDays - 4), 12.5) << "three days ago: the loop and the whole song";
    EXPECT_DOUBLE_EQ(minutes->sum(), 22.5) << "thirty days ago lies outside the four weeks";
    EXPECT_FALSE(window.emptyNote()->isVisible());

    QComboBox* choice = window.practisedChoice();
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(0), "Red, \"live\" (whole song)") << "the one practised last first";
    EXPECT_EQ(choice->itemText(1), "Blue — Verse");
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    const QList<QPointF> speeds = window.speedReached()->points();
    ASSERT_EQ(speeds.size(), 3);
    EXPECT_EQ(speeds[0].y(), 60);
    EXPECT_EQ(speeds[1].y(), 70);
    EXPECT_EQ(speeds[2].y(), 85);
    EXPECT_LT(speeds[0].x(), speeds[1].x());

    // A stretch written while the window shows: drawn, the choice kept.
    journal.record(stretch("Blue", "Verse", 0, 1, 95));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.speedReached()->points().size() == 4; }, 5000));
    EXPECT_EQ(choice->currentText(), "Blue — Verse");
    EXPECT_DOUBLE_EQ(minutes->at(QV_PracticeWindow::kDays - 1), 11.0);
}

TEST_F(PracticeWindow, ExportAsCsvWritesTheWholeJournalWhereTheUserSays)
{
    showWindow();
    const QString path = dir.filePath("exported.csv");
    QTest::mouseClick(window.exportButton(), Qt::LeftButton);
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("started (UTC),song,loop,minutes"));
    EXPECT_TRUE(lines[1].contains(",Blue,Verse,5.00,3,50.0,60.0,key-Blue")) << lines[1].toStdString();
    EXPECT_TRUE(lines[5].contains(",\"Red, \"\"live\"\"\",,6.00,")) << lines[5].toStdString();
}

TEST(PracticeWindowEmpty, AJournalWithNothingInItSaysSo)
{
    QTemporaryDir dir;
    QV_PracticeJournal journal(dir.filePath("Journal.sqlite"));
    journal.open();
    QV_PracticeWindow window(&journal);
    QSignalSpy drawn(&window, &QV_PracticeWindow::shown);
    window.show();
    ASSERT_TRUE(drawn.wait(5000));
    EXPECT_TRUE(window.emptyNote()->isVisible());
    EXPECT_EQ(window.practisedChoice()->count(), 0);
    EXPECT_DOUBLE_EQ(window.minutesPerDay()->sum(), 0.0);
    EXPECT_TRUE(window.speedReached()->points().isEmpty());
}

} // namespace
