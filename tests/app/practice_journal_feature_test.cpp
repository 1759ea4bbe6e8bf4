// The practice journal in the program: Window > Practice opens the Practice window over the
// journal in the program folder; a journal file that is no database is set aside (kept, not
// deleted), a fresh one started and the user told in a message that does not wait; so is a
// song's stored analysis that cannot be read.
#include "app/QV_PracticeJournalFeature.h"
#include "audio/QV_AudioController.h"
#include "practice/QV_PracticeController.h"
#include "practice/practice_harness.h"
#include "support/audio_fixtures.h"
#include "practice/window/QV_PracticeWindow.h"
#include "settings/QV_SettingsController.h"
#include "support/offline_output.h"
#include "support/temp_home.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

namespace {

// Starts the journal feature on its own, without the whole program, so that a test can prepare the
// program folder first. Start sets up the settings, hands them to audio, shows a plain window and
// builds the feature over the settings' folder. A TempHome must exist, and damaged files must be
// in place, before the feature is built. The tests then look for a QMessageBox among the window's
// children and for a ".corrupt" copy on disk.
struct Start : qvtest::OfflineOutputFirst {
    Start()
    {
        settings.setup();
        audio.setSettings(&settings);
        window.show();
        // EXPECT, not ASSERT: GoogleTest's fatal assertions return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        feature = new QV_PracticeJournalFeature(&practice, settings.applicationSupportDirectory(), &window, &window);
        feature->addTo(&menu);
    }
    QString journalPath() { return settings.applicationSupportDirectory() + "/" + QVJournalFileName; }

    QV_SettingsController settings;
    QV_AudioController audio;
    // Holds pointers to the two members above, so it must stay below them: members are built in
    // this order and destroyed in reverse.
    QV_PracticeController practice{&audio, &settings};
    QWidget window;
    QMenu menu;
    QV_PracticeJournalFeature* feature = nullptr;
};

TEST(PracticeJournalFeature, TheWindowMenuItemOpensThePracticeWindowOverTheProgramsJournal)
{
    qvtest::TempHome home;
    Start start;
    EXPECT_TRUE(start.menu.actions().contains(start.feature->showAction()));
    QSignalSpy drawn(start.feature->window(), &QV_PracticeWindow::shown);
    start.feature->showAction()->trigger();
    EXPECT_TRUE(start.feature->window()->isVisible());
    // wait() counts only a signal that arrives while it runs, so shown must come from the event
    // loop after trigger() has returned, although the window is visible at once.
    ASSERT_TRUE(drawn.wait(5000));
    EXPECT_TRUE(QFile::exists(start.journalPath()));
    EXPECT_EQ(start.window.findChild<QMessageBox*>(), nullptr) << "a sound journal: nothing to say";
}

TEST(PracticeJournalFeature, AJournalThatIsNoDatabaseIsSetAsideWithAMessage)
{
    qvtest::TempHome home;
    QDir().mkpath(home.programFolder());
    const QString path = home.programFolder() + "/" + QVJournalFileName;
    {
        // The block closes the file, which flushes it, before Start builds the feature over it.
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    Start start;
    // The junk was written to a path worked out without the settings; if they named another one,
    // the checks below would watch the wrong file.
    ASSERT_EQ(start.journalPath(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.window.findChild<QMessageBox*>() != nullptr; }, 5000));
    const QMessageBox* box = start.window.findChild<QMessageBox*>();
    EXPECT_TRUE(box->text().contains(".corrupt")) << box->text().toStdString();
    QFile aside(path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(4096, 'x')) << "what the user had is kept";
}

TEST(PracticeJournalFeature, ASongsStoredAnalysisThatCannotBeReadIsSetAsideWithAMessage)
{
    qvtest::TempHome home;
    QTemporaryDir songs;
    const QString path = songs.filePath("tone.wav");
    ASSERT_EQ(qvtest::writeTone(path, 2.0), QString());
    const QString stored = home.programFolder() + "/Analysis/" + qvtest::analysedFingerprint(home.programFolder(), path) + ".json";
    {
        // Cut off after "bpm":, so the object has neither that value nor its closing brace and
        // cannot be parsed.
        QFile broken(stored);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{\"version\":1,\"bpm\":");
    }
    qvtest::PracticeHarness again(home.programFolder());
    // Built before the song is loaded, so that it is there when the load meets the broken file.
    new QV_PracticeJournalFeature(again.practice, home.programFolder(), again.window.get(), again.window.get());
    ASSERT_EQ(again.load(qvtest::practiceTrack(path)), QVStatus::noErr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.window->findChild<QMessageBox*>() != nullptr; }, 20000));
    const QMessageBox* box = again.window->findChild<QMessageBox*>();
    EXPECT_TRUE(box->text().contains(".corrupt")) << box->text().toStdString();
    QFile aside(stored + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the broken file is kept";
    EXPECT_EQ(aside.readAll(), QByteArray("{\"version\":1,\"bpm\":"));
    ASSERT_TRUE(qvtest::eventually([&] { return again.practice->songAnalysis() != nullptr; }, 20000)) << "analysed afresh";
}

} // namespace
