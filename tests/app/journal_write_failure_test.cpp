// A practice journal that cannot be written loses nothing in silence: while the program folder
// is read-only, or a file stands in its place, the main window says once that practice cannot be
// written to the journal there and why; the stretches wait and are tried again, and once the
// folder can be written they reach the journal, in order, after what it held, and the message goes.
// The journal that could not be opened meanwhile is neither called broken nor set aside.
#include "app/QV_MainWindow.h"
#include "app/QV_PracticeJournalFeature.h"
#include "audio/QV_AudioController.h"
#include "platform/workspace/QV_WriteProblems.h"
#include "practice/QV_PracticeController.h"
#include "practice/journal/QV_PracticeJournal.h"
#include "settings/QV_SettingsController.h"
#include "support/eventually.h"
#include "support/offline_output.h"
#include "support/temp_home.h"
#include "support/unwritable_folder.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

QV_PracticeStretch stretch(int minute)
{
    QV_PracticeStretch s;
    s.songKey = QStringLiteral("song");
    s.songTitle = QStringLiteral("Song");
    s.startedAt = QDateTime::fromMSecsSinceEpoch(1765000000000LL + minute * 60000LL, Qt::UTC);
    s.seconds = 60;
    s.repeats = minute;
    s.speedFromPercent = 80;
    s.speedToPercent = 80;
    return s;
}

// The journal as the program has it, its messages shown by a main window.
struct Start : qvtest::OfflineOutputFirst {
    Start()
    {
        settings.setup();
        audio.setSettings(&settings);
        feature = std::make_unique<QV_PracticeJournalFeature>(&practice, settings.applicationSupportDirectory(), &window);
    }
    QV_PracticeJournal* journal() const { return feature->journal(); }

    QV_MainWindow window;
    QV_SettingsController settings;
    QV_AudioController audio;
    QV_PracticeController practice{&audio, &settings};
    std::unique_ptr<QV_PracticeJournalFeature> feature;
};

QList<int> repeatsOf(const QVector<QV_PracticeStretch>& stretches)
{
    QList<int> repeats;
    for (const QV_PracticeStretch& s : stretches)
        repeats << s.repeats;
    return repeats;
}

TEST(JournalWriteFailure, TheWindowSaysSoOnceAndTheStretchesWaitUntilTheFolderCanBeWritten)
{
    using qvtest::UnwritableFolder;
    for (UnwritableFolder::Way way : {UnwritableFolder::ReadOnly, UnwritableFolder::FileInItsPlace}) {
        SCOPED_TRACE(way == UnwritableFolder::ReadOnly ? "a read-only folder" : "a file in the folder's place");
        qvtest::TempHome home;
        {
            Start earlier; // a journal that holds a stretch already
            earlier.journal()->record(stretch(1));
        }
        UnwritableFolder folder(home.programFolder(), way);
        if (!folder.made())
            GTEST_SKIP() << "cannot make a folder unwritable here: " << folder.why();

        Start start;
        QLabel* field = start.window.saveProblemField();
        QSignalSpy told(&QV_WriteProblems::shared(), &QV_WriteProblems::changed);
        start.journal()->record(stretch(2));
        const auto saysJournal = [&] { return field->text().contains(QStringLiteral("Practice cannot be written to the journal")); };
        ASSERT_TRUE(qvtest::eventually([&] { return !field->isHidden() && saysJournal(); })) << field->text().toStdString();
        EXPECT_TRUE(field->text().contains("'" + home.programFolder() + "' (" + folder.systemReason() + ")"))
            << field->text().toStdString();
        const QString shown = field->text();
        const qsizetype changes = told.count();
        start.journal()->record(stretch(3));
        QTest::qWait(QV_PracticeJournal::kRetryMs + 300); // failed writes tried again, the message as it was
        EXPECT_EQ(field->text(), shown);
        EXPECT_EQ(told.count(), changes) << "told once";
        EXPECT_EQ(start.window.findChild<QMessageBox*>(), nullptr) << "a journal that cannot be opened is not called broken";

        QSignalSpy written(start.journal(), &QV_PracticeJournal::written);
        folder.restore();
        ASSERT_TRUE(qvtest::eventually([&] { return !saysJournal(); }, 5000)) << field->text().toStdString();
        EXPECT_EQ(written.count(), 2);
        EXPECT_EQ(repeatsOf(start.journal()->stretches()), QList<int>({1, 2, 3})) << "nothing lost, in the order practised";
        start.journal()->record(stretch(4));
        start.journal()->flush();
        EXPECT_EQ(repeatsOf(start.journal()->stretches()), QList<int>({1, 2, 3, 4}));
        EXPECT_TRUE(QDir(home.programFolder()).entryList({"*.corrupt"}).isEmpty()) << "nothing was set aside";
    }
}

} // namespace
