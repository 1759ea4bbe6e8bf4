// The export commands in the running program: enabled when there is a song (and a loop) to
// export, the export behind a progress dialog whose Cancel leaves no file, and a failure told in
// a message that names the cause.
#include "app/QV_ExportCommands.h"
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_SampleLoader.h"
#include "support/audio_fixtures.h"
#include "support/eventually.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Frames per second used for loop positions and expected lengths; kRate / 2 is 22050 frames, half
// a second.
constexpr uint64_t kRate = 44100;

// Builds a whole program in a private home for each test. home is declared before program, so it
// is destroyed after it and the folder outlives the program using it. commands belongs to the
// program and is only borrowed here.
class ExportCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        song = home.home() + "/tone.wav";
        qvtest::ToneFile tone;
        // Long enough for the loop of setLoop(), which ends at second 11.
        tone.seconds = 12;
        ASSERT_EQ(qvtest::writeToneFile(song, tone), "");
        program = std::make_unique<QV_Program>();
        ASSERT_TRUE(program->build());
        // Launching completes through the event loop, so the commands are fetched only after it
        // has finished.
        ASSERT_TRUE(qvtest::eventually([&] { return program->hasFinishedLaunching(); }));
        commands = program->exportCommands();
        ASSERT_NE(commands, nullptr);
    }

    // Returns once decoding is over, so that the tests start from a fully loaded song. A failed
    // ASSERT in here leaves only this helper, and the calling test carries on.
    void loadSong()
    {
        QV_Track track = QV_TrackRecord::create();
        track->setFileURL(QUrl::fromLocalFile(song));
        track->setTitle("Tone");
        ASSERT_EQ(program->audio()->loadTrackObject(track), 0);
        ASSERT_TRUE(qvtest::eventually([&] { return !program->audio()->isDecoding(); }));
    }

    void setLoop()
    {
        // From frame 44100 to 485100: 441000 frames, or 10 seconds, the length the export tests
        // calculate with.
        program->audio()->setLoopStartFrame(kRate);
        program->audio()->setLoopEndFrame(11 * kRate);
        program->audio()->setIsLooping(true);
    }

    // Looks for the menu holding the export action instead of a title, so renaming or moving the
    // menu doesn't break the tests.
    QMenu* fileMenu() const
    {
        for (QAction* a : program->mainWindow()->menuBar()->actions())
            if (a->menu() && a->menu()->actions().contains(commands->exportSongAction()))
                return a->menu();
        return nullptr;
    }

    void openFileMenu()
    {
        QMenu* menu = fileMenu();
        ASSERT_NE(menu, nullptr) << "the commands are in a menu of the menu bar";
        // Sends the signal a real opening would send, without a pop-up that could grab the input.
        // Tests call this again after changing the song or the loop, before they read the enabled
        // states.
        emit menu->aboutToShow();
    }

    qvtest::TempHome home;
    QString song;
    std::unique_ptr<QV_Program> program;
    QV_ExportCommands* commands = nullptr;
};

} // namespace

// Goes through the three states in order: nothing loaded, a song without a loop, then both. The
// menu is reopened after each change.
TEST_F(ExportCommands, AreEnabledWhenThereIsSomethingToExport)
{
    openFileMenu();
    EXPECT_FALSE(commands->exportSongAction()->isEnabled()) << "no song yet";
    EXPECT_FALSE(commands->exportLoopAction()->isEnabled());
    loadSong();
    openFileMenu();
    EXPECT_TRUE(commands->exportSongAction()->isEnabled());
    EXPECT_FALSE(commands->exportLoopAction()->isEnabled()) << "no loop yet";
    setLoop();
    openFileMenu();
    EXPECT_TRUE(commands->exportLoopAction()->isEnabled());
}

TEST_F(ExportCommands, ExportTheLoopAtTheSpeedHeardBehindAProgressDialog)
{
    loadSong();
    setLoop();
    program->audio()->setPlaybackSpeedPct(75);
    // A spy records only what is emitted after its creation, so it has to exist before the export
    // starts.
    QSignalSpy ended(commands, &QV_ExportCommands::exportEnded);
    const QString target = home.home() + "/loop.flac";
    ASSERT_TRUE(commands->exportTo(QV_ExportCommands::Part::Loop, target));
    ASSERT_NE(commands->progressDialog(), nullptr);
    EXPECT_TRUE(commands->progressDialog()->isVisible());
    EXPECT_FALSE(commands->exportLoopAction()->isEnabled()) << "one export at a time";
    // exportTo() returns while the export is still running; the end arrives as a signal, with up
    // to a minute allowed.
    ASSERT_TRUE(qvtest::eventually([&] { return ended.count() == 1; }, 60000));
    EXPECT_EQ(ended.at(0).at(0).value<QV_ExportOutcome>().result, QV_ExportOutcome::Written);
    EXPECT_FALSE(commands->progressDialog()->isVisible());
    QV_SampleStore store;
    bool replaced = false;
    ASSERT_EQ(qvLoadFileIntoStore(store, target, &replaced), 0);
    // At 75% speed the 441000 frames of the loop stretch by 4/3 to 588000. Reading the file back
    // checks its real length, not just the reported outcome.
    EXPECT_EQ(store.totalFrames.load(), 10 * kRate * 4 / 3);
    qvReleaseStore(store);
}

TEST_F(ExportCommands, TheDialogsCancelLeavesNoFile)
{
    loadSong();
    // Half speed doubles the output to 24 seconds, which gives the cancel more running work to
    // land in.
    program->audio()->setPlaybackSpeedPct(50);
    QSignalSpy ended(commands, &QV_ExportCommands::exportEnded);
    QSignalSpy progressed(commands->job(), &QV_ExportJob::progressed);
    ASSERT_TRUE(commands->exportTo(QV_ExportCommands::Part::Song, home.home() + "/song.mp3"));
    // Waits for real progress, so Cancel interrupts an export already under way. If the export
    // finished first, the outcome would be Written and the test would fail.
    ASSERT_TRUE(qvtest::eventually([&] { return progressed.count() > 0 && progressed.last().at(0).toInt() > 150; }));
    QPushButton* cancel = commands->progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(qvtest::eventually([&] { return ended.count() == 1; }, 60000));
    EXPECT_EQ(ended.at(0).at(0).value<QV_ExportOutcome>().result, QV_ExportOutcome::Cancelled);
    // The wide pattern and the Hidden flag also catch a partial file with a prefix, a suffix or a
    // leading dot. The source, tone.wav, doesn't match.
    const QStringList left = QDir(home.home()).entryList({"*song*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

TEST_F(ExportCommands, AFailureIsToldWithItsCause)
{
    loadSong();
    QSignalSpy ended(commands, &QV_ExportCommands::exportEnded);
    // The folder "gone" is never created. The export is still accepted, and the failure comes
    // later through exportEnded, so the box is looked up only after that.
    ASSERT_TRUE(commands->exportTo(QV_ExportCommands::Part::Song, home.home() + "/gone/song.wav"));
    ASSERT_TRUE(qvtest::eventually([&] { return ended.count() == 1; }, 60000));
    auto* box = program->mainWindow()->findChild<QMessageBox*>("exportFailure");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->informativeText().contains("does not exist")) << box->informativeText().toStdString();
    box->close();
}

TEST_F(ExportCommands, TheLoopsSaveDialogAsksForRepeatsAndTheLeadIn)
{
    loadSong();
    setLoop();
    // Has to be set before the dialog opens, since the check box is expected to show it as 0.5
    // seconds.
    QV_AudioEngine::shared().setLoopLeadInFrames(kRate / 2);
    commands->exportLoopAction()->trigger();
    QFileDialog* dialog = nullptr;
    // The dialog may appear only after some event processing, so the lookup is repeated until it
    // is visible.
    ASSERT_TRUE(qvtest::eventually([&] {
        dialog = program->mainWindow()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    auto* repeats = dialog->findChild<QSpinBox*>("exportRepeats");
    auto* leadIn = dialog->findChild<QCheckBox*>("exportWithLeadIn");
    ASSERT_NE(repeats, nullptr);
    ASSERT_NE(leadIn, nullptr);
    EXPECT_EQ(repeats->value(), 1) << "once, unless asked";
    EXPECT_FALSE(leadIn->isChecked());
    EXPECT_TRUE(leadIn->text().contains("0.5")) << leadIn->text().toStdString();
    repeats->setFocus();
    // Selects the old value so that the 3 replaces it; otherwise the digit would be added to the
    // 1.
    QTest::keyClick(repeats, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(repeats, "3");
    // Clicks near the left edge, on the box itself, because the centre of a stretched check box
    // can lie beyond its label, where a click does nothing.
    QTest::mouseClick(leadIn, Qt::LeftButton, {}, QPoint(4, leadIn->height() / 2));
    ASSERT_TRUE(leadIn->isChecked());

    QSignalSpy ended(commands, &QV_ExportCommands::exportEnded);
    const QString target = home.home() + "/repeated.wav";
    dialog->selectFile(target); // typed, the name would open the completer's pop-up over the buttons
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    ASSERT_TRUE(qvtest::eventually([&] { return ended.count() == 1; }, 60000));
    EXPECT_EQ(ended.at(0).at(0).value<QV_ExportOutcome>().result, QV_ExportOutcome::Written);
    EXPECT_EQ(commands->loopRepeats(), 3) << "kept for the next loop export";
    QV_SampleStore store;
    bool replaced = false;
    ASSERT_EQ(qvLoadFileIntoStore(store, target, &replaced), 0);
    // 22050 frames of lead-in plus 3 * 441000 of loop make 1345050; a lead-in before each repeat
    // would give 44100 more.
    EXPECT_EQ(store.totalFrames.load(), kRate / 2 + 3 * 10 * kRate) << "the lead-in once, then the loop three times";
    qvReleaseStore(store);
}
