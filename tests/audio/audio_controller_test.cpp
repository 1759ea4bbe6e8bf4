// The playback controller with the real transport widgets, the real settings store and the engine
// on an offline output: loading, unloading, play/pause, per-song settings, volume and album art.
#include <QSignalSpy>
#include "audio/engine/QV_FatalBuildFailure.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "transport/transport_harness.h"
#include "ui/QV_PlayPauseButton.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_ScrollingTextView.h"
#include "ui/QV_Slider.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

using namespace qvtest;

namespace {

// Each test gets its own harness and so starts with nothing loaded; the tests below depend on that
// rather than on what an earlier one left behind.
class AudioControllerTest : public ::testing::Test {
protected:
    TransportHarness t;
    // Members are built in the order they are declared, so the harness has to stand above this
    // reference, which binds to the controller it owns.
    QV_AudioController& c = *t.controller;
};

// Builds its own controllers instead of using the fixture, since one harness holds one controller
// and this test needs several in turn. The volumes found at the starts are 1.0, 1.0, 0.3 and,
// after the stored 0, 1.0 again.
TEST(AudioControllerVolume, RestoredAcrossRestartsWithZeroMeaningFullVolume)
{
    // Has to outlive every controller in the test: they all share this one home, which is how a
    // volume set by one is found by the next.
    TempHome home;
    useOfflineOutput();
    // Each round is one run of the program: a fresh controller restores what the last run stored.
    struct Round {
        float setDuringRun; // < 0: leave the volume alone
        float expectedAtNextStart;
    };
    const Round rounds[] = {{-1.0f, 1.0f}, {0.3f, 0.3f}, {0.0f, 1.0f}};
    float expectedNow = 1.0f; // first start, nothing stored
    for (const Round& round : rounds) {
        // Lives for one round only, so it is gone before the next controller starts, as at a real
        // quit and restart.
        QV_AudioController controller;
        controller.completeSetup();
        EXPECT_FLOAT_EQ(controller.outputVolume(), expectedNow);
        if (round.setDuringRun >= 0.0f)
            controller.setOutputVolume(round.setDuringRun);
        // What the next run reads is what the defaults file holds.
        QSettings file(QV_UserDefaults::filePath(), QSettings::IniFormat);
        // In the third round the file really holds 0, yet the next start gives 1.0. Zero is thus
        // stored as it is and takes on its meaning of full volume only when it is read back.
        if (round.setDuringRun >= 0.0f) {
            EXPECT_FLOAT_EQ(file.value("outputVolume").toFloat(), round.setDuringRun);
        }
        expectedNow = round.expectedAtNextStart;
    }
    QV_AudioController last;
    last.completeSetup();
    EXPECT_FLOAT_EQ(last.outputVolume(), 1.0f);

    // A hand-edited value that is no gain is brought into range, not handed to the output.
    QV_UserDefaults::standardUserDefaults().setFloatForKey(7.5f, "outputVolume");
    QV_AudioController edited;
    edited.completeSetup();
    EXPECT_FLOAT_EQ(edited.outputVolume(), 1.0f);
    // The correction also reaches the defaults, so the 7.5 does not come back at a later start.
    EXPECT_FLOAT_EQ(QV_UserDefaults::standardUserDefaults().floatForKey("outputVolume"), 1.0f);
}

TEST_F(AudioControllerTest, StartsEmptyWithTransportButtonsDisabledAndPlaceholderArt)
{
    EXPECT_EQ(c.currentTrack(), nullptr);
    EXPECT_FALSE(t.view->loopButton()->isEnabled());
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(t.view->settingsPopup()->imageName(), "SettingsButtonOff");
    EXPECT_EQ(t.view->titleField()->font().pointSizeF(), 22.0);
    EXPECT_EQ(t.view->artistField()->font().pointSizeF(), 16.0);
    EXPECT_EQ(c.albumArtImage().size(), QSize(128, 128)); // the "QVAlbumArt" resource
    EXPECT_FALSE(t.view->albumArtImageView()->pixmap().isNull());
    // Compared with the controller rather than with a fixed number, since the point is that the
    // slider and the volume agree from the start.
    EXPECT_FLOAT_EQ(t.view->outputVolumeSlider()->doubleValue(), c.outputVolume());
}

TEST_F(AudioControllerTest, LoadShowsTitleAndArtistLine)
{
    struct Case {
        const char* artist;
        const char* album;
        const char* line;
    };
    // The dot stands only between two names that are both there; with one missing the other stands
    // alone, and with both missing the line is empty. The same tone serves all four cases, as only
    // the names on the track differ.
    const Case cases[] = {{"Ann", "", "Ann"}, {"", "Blue", "Blue"}, {"Ann", "Blue", "Ann \u25CF Blue"}, {"", "", ""}};
    const QString file = ToneFiles::shared().wav(0.5);
    for (const Case& k : cases) {
        ASSERT_EQ(t.load(trackForFile(file, "Title", k.artist, k.album)), 0);
        EXPECT_EQ(t.view->titleField()->string(), "Title");
        EXPECT_EQ(t.view->artistField()->string(), QString::fromUtf8(k.line)) << k.artist << "/" << k.album;
    }
    EXPECT_TRUE(t.view->loopButton()->isEnabled());
}

TEST_F(AudioControllerTest, StoredSettingsAreAppliedOnLoadAndShownByTheControls)
{
    const QString file = ToneFiles::shared().wav(0.5);
    QV_Track withSettings = trackForFile(file);
    // The values are kept by inode in the settings store, while the track carries a flag of its
    // own. Both are set before the load, because the load is what applies them.
    t.settings->setValuesForInode({75.0f, -300.0f}, withSettings->inode());
    withSettings->setHasSettings(true);

    ASSERT_EQ(t.load(withSettings), 0);
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 75.0f);
    EXPECT_FLOAT_EQ(c.playbackPitch(), -300.0f);
    EXPECT_EQ(t.view->playbackSpeedTextField()->text(), "75.0");
    EXPECT_EQ(t.view->playbackPitchTextField()->text(), "-300");
    ASSERT_NE(t.view->playbackSpeedSlider()->runningAnimation(), nullptr); // it glides there
    // The slider is still moving at this point, so the test reads where the glide will end and not
    // the present position. The number and the text field have the new value at once.
    EXPECT_DOUBLE_EQ(glideTarget(t.view->playbackSpeedSlider()), 75.0);
    EXPECT_DOUBLE_EQ(glideTarget(t.view->playbackPitchSlider()), -300.0);
    EXPECT_EQ(t.view->settingsPopup()->imageName(), "SettingsButtonOn");

    // The next song has no settings: it comes up at 100 % and 0 cents.
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(0.6))), 0);
    // This track was never flagged as having settings, so the 75 % and -300 cents of the song
    // before it must not carry over.
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 100.0f);
    EXPECT_FLOAT_EQ(c.playbackPitch(), 0.0f);
    EXPECT_EQ(t.view->playbackSpeedTextField()->text(), "100.0");
    EXPECT_EQ(t.view->settingsPopup()->imageName(), "SettingsButtonOff");
}

// Each value is wrong on a different side: 900 % comes down to the upper speed limit of 200 %, and
// -5000 cents comes up to the lower pitch limit of -1200.
TEST_F(AudioControllerTest, StoredValuesOutsideTheControlsRangeAreBroughtIntoIt)
{
    QV_Track track = trackForFile(ToneFiles::shared().wav(0.5));
    t.settings->setValuesForInode({900.0f, -5000.0f}, track->inode()); // a hand-edited file
    track->setHasSettings(true);
    ASSERT_EQ(t.load(track), 0);
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 200.0f);
    EXPECT_FLOAT_EQ(c.playbackPitch(), -1200.0f);
    EXPECT_EQ(t.view->playbackSpeedTextField()->text(), "200.0");
}

TEST_F(AudioControllerTest, LoadFollowsThePlayButton)
{
    const QString file = ToneFiles::shared().wav(1.0);
    ASSERT_EQ(t.load(trackForFile(file), /*playing=*/false), 0);
    EXPECT_FALSE(c.isRunning());
    // Frames are asked for by hand here, so a stopped controller can be told from a slow one: the
    // pull yields nothing and the position stays at 0.
    EXPECT_FALSE(pullFrames(2048)); // nothing plays
    EXPECT_EQ(c.currentFrame(), 0u);

    ASSERT_EQ(t.load(trackForFile(file), /*playing=*/true), 0);
    EXPECT_TRUE(c.isRunning());
    EXPECT_TRUE(pullFrames(4096));
    EXPECT_GT(c.currentFrame(), 0u);
}

TEST_F(AudioControllerTest, FailedLoadKeepsTheDisplayButNamesTheNewTrackAndStillNotifies)
{
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(0.5), "Good", "Ann", "Blue")), 0);
    // A speed other than the default, so that a failed load that reset it to 100 % would be
    // noticed.
    c.setPlaybackSpeedPct(80.0f);
    QSignalSpy changed(&c, &QV_AudioController::currentTrackChanged);

    QV_Track missing = trackForFile(ToneFiles::shared().missing(), "Missing");
    const QV_Status status = t.load(missing, /*playing=*/true);
    EXPECT_NE(status, 0);
    EXPECT_EQ(c.currentTrack(), missing); // the very record, so the queue's message names it
    EXPECT_EQ(changed.count(), 1);
    // The load was asked to play, but a failure leaves the output stopped. From here on the
    // current track and the display differ: the track is the missing one, the title and artist are
    // still those of the good one.
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(t.view->titleField()->string(), "Good");
    EXPECT_EQ(t.view->artistField()->string(), "Ann \u25CF Blue");
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 80.0f);
}

TEST_F(AudioControllerTest, PlayWithNothingLoadedOnlyPostsPlayPressedOnEmpty)
{
    QSignalSpy onEmpty(&c, &QV_AudioController::playPressedOnEmpty);
    QTest::mouseClick(t.view->playPauseButton(), Qt::LeftButton);
    EXPECT_EQ(onEmpty.count(), 1);
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(c.totalFrames(), 0u);
}

TEST_F(AudioControllerTest, PlayPauseButtonStartsAndStopsTheOutput)
{
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(1.0))), 0);
    QSignalSpy onEmpty(&c, &QV_AudioController::playPressedOnEmpty);
    QTest::mouseClick(t.view->playPauseButton(), Qt::LeftButton);
    EXPECT_TRUE(c.isRunning());
    QTest::mouseClick(t.view->playPauseButton(), Qt::LeftButton);
    EXPECT_FALSE(c.isRunning());
    // The signal belongs to the empty player only; with a song loaded, neither the start nor the
    // stop sends it.
    EXPECT_EQ(onEmpty.count(), 0);
}

TEST_F(AudioControllerTest, SaveAndRemoveSettingsThroughThePopup)
{
    QV_Track track = trackForFile(ToneFiles::shared().wav(0.5));
    ASSERT_EQ(t.load(track, /*playing=*/true), 0);
    c.setPlaybackSpeedPct(85.0f);
    c.setPlaybackPitch(-200.0f);
    QSignalSpy changed(t.settings.get(), &QV_SettingsController::songSettingsChanged);

    // Saving takes the controller's present speed and pitch, files them under the track's inode,
    // sets the track's flag and lights the popup's image. Removing undoes the last three and
    // leaves the live values alone.
    t.view->saveSettingsAction()->trigger();
    EXPECT_TRUE(track->hasSettings());
    EXPECT_EQ(t.settings->valuesForInode(track->inode()), (QV_SpeedPitch{85.0f, -200.0f}));
    EXPECT_EQ(t.view->settingsPopup()->imageName(), "SettingsButtonOn");

    t.view->removeSettingsAction()->trigger();
    EXPECT_FALSE(track->hasSettings());
    EXPECT_FALSE(t.settings->hasSettingsForInode(track->inode()));
    EXPECT_EQ(t.view->settingsPopup()->imageName(), "SettingsButtonOff");
    // One signal for the save and one for the removal. This is counted before the saves further
    // down, which are not part of the sum.
    EXPECT_EQ(changed.count(), 2);
    // The song keeps playing at the speed and pitch it had.
    EXPECT_TRUE(c.isRunning());
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 85.0f);
    EXPECT_FLOAT_EQ(c.playbackPitch(), -200.0f);

    // Saving the defaults removes the record too.
    t.view->saveSettingsAction()->trigger();
    // 100 % and 0 cents are what a song without settings gets, so saving them leaves no record.
    // The save just before put one there, which gives this one something to remove.
    c.setPlaybackSpeedPct(100.0f);
    c.setPlaybackPitch(0.0f);
    t.view->saveSettingsAction()->trigger();
    EXPECT_FALSE(track->hasSettings());
    EXPECT_FALSE(t.settings->hasSettingsForInode(track->inode()));
}

TEST_F(AudioControllerTest, SaveAndRemoveWithNothingLoadedChangeNothing)
{
    QSignalSpy changed(t.settings.get(), &QV_SettingsController::songSettingsChanged);
    // Moves the speed off its default, so there would be something to save if a song were loaded.
    c.setPlaybackSpeedPct(90.0f);
    t.view->saveSettingsAction()->trigger();
    t.view->removeSettingsAction()->trigger();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(t.view->settingsPopup()->imageName(), "SettingsButtonOff");
}

TEST_F(AudioControllerTest, EmptyPlayerWhilePlayingStopsAndClearsEverything)
{
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(1.0), "T", "A", "B"), /*playing=*/true), 0);
    c.setPlaybackSpeedPct(120.0f);
    ASSERT_TRUE(c.isRunning());
    // Set up after the load, so the count of 1 at the end is from emptying the player alone.
    QSignalSpy changed(&c, &QV_AudioController::currentTrackChanged);

    c.emptyPlayer();
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(c.totalFrames(), 0u);
    EXPECT_EQ(c.currentTrack(), nullptr);
    EXPECT_FALSE(t.view->playPauseButton()->isChecked());
    EXPECT_EQ(t.view->titleField()->string(), "");
    EXPECT_EQ(t.view->artistField()->string(), "");
    EXPECT_FALSE(t.view->loopButton()->isEnabled());
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 100.0f);
    EXPECT_EQ(c.albumArtImage().size(), QSize(128, 128));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AudioControllerTest, AlbumArtIsTheEmbeddedPictureAtItsOwnSizeElseThePlaceholder)
{
    // A picture that is neither square nor 128 wide shows that the image is passed on unscaled and
    // is not the placeholder.
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().withArtwork(makeArtworkPng(20, 12)))), 0);
    EXPECT_EQ(c.albumArtImage().size(), QSize(20, 12));
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(0.5))), 0);
    EXPECT_EQ(c.albumArtImage().size(), QSize(128, 128));
    // Artwork bytes that are no picture give the placeholder too.
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().withArtwork(makeArtworkPng(20, 12)))), 0);
    // Changes the bytes in the engine's store after the load. They open with a PNG signature but
    // hold no picture behind it, and the placeholder that follows shows that the image is made
    // from what the store holds when it is asked for.
    QV_AudioEngine::shared().store().albumArtData = QByteArray("\x89PNG\r\n\x1a\n damaged", 17);
    EXPECT_EQ(c.albumArtImage().size(), QSize(128, 128));
}

TEST_F(AudioControllerTest, EqualizerBandsAreAddressedByBandNumber)
{
    c.setEqLevelForIndex(6.0f, 14); // band index 4
    EXPECT_FLOAT_EQ(c.eqLevelForIndex(14), 6.0f);
    // Another band stays flat, so the level went to the one band addressed. Numbers start at 10:
    // 14 is index 4 and 11 is index 1.
    EXPECT_FLOAT_EQ(c.eqLevelForIndex(11), 0.0f);
    c.setEqLevelForIndex(0.0f, 14);
}

// The component is taken away and both hooks are set before the controller is made, because its
// constructor already builds the chain. The terminate hook only counts, so the test process lives
// on to check the message and the status.
TEST(AudioControllerBuild, AChainThatCannotBeBuiltIsReportedAndEndsTheProgram)
{
    useOfflineOutput();
    QString alerted;
    int terminated = 0;
    QV_FatalBuildFailure::setAlertFunction([&](const QString& description, const QString&) { alerted = description; });
    QV_FatalBuildFailure::setTerminateFunction([&] { ++terminated; });
    QV_ComponentRegistry::shared().unregisterComponent(QV_AudioComponent::graphicEQ);

    QV_AudioController controller;
    EXPECT_NE(controller.buildStatus(), 0);
    EXPECT_EQ(alerted, QStringLiteral("Quaverly cannot build its audio system. (Error %1)").arg(controller.buildStatus()));
    EXPECT_EQ(terminated, 1);

    QV_ComponentRegistry::shared().registerDefaultComponents();
    // The hooks hold references to this test's local variables and must be cleared before those go
    // out of scope. The registry is shared by the whole process, so the component is registered
    // again for the tests that follow.
    QV_FatalBuildFailure::setAlertFunction({});
    QV_FatalBuildFailure::setTerminateFunction({});
}

} // namespace
