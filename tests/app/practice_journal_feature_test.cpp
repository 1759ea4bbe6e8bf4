// The practice journal in the program: Window > Practice opens the Practice window over the
// journal in the program folder; a journal file that is no database is set aside (kept, not
// deleted), a fresh one started and the user told in a message that does not wait.
#include "app/QV_PracticeJournalFeature.h"
#include "audio/QV_AudioController.h"
#include "practice/QV_PracticeController.h"
#include "practice/window/QV_PracticeWindow.h"
#include "settings/QV_SettingsController.h"
#include "support/offline_output.h"
#include "support/temp_home.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

namespace {

struct Start : qvtest::OfflineOutputFirst {
    Start()
    {
        settings.setup();
        audio.setSettings(&settings);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        feature = new QV_PracticeJournalFeature(&practice, settings.applicationSupportDirectory(), &window, &window);
        feature->addTo(&menu);
    }
    QString journalPath() { return settings.applicationSupportDirectory() + "/" + QVJournalFileName; }

    QV_SettingsController settings;
    QV_AudioController audio;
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
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    Start start;
    ASSERT_EQ(start.journalPath(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.window.findChild<QMessageBox*>() != nullptr; }, 5000));
    const QMessageBox* box = start.window.findChild<QMessageBox*>();
    EXPECT_TRUE(box->text().contains(".corrupt")) << box->text().toStdString();
    QFile aside(path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(4096, 'x')) << "what the user had is kept";
}

} // namespace
