// The transport area as a whole: the keyboard, the places kept for the navigation bar, the error
// field, and how its own image buttons look (the loop and shuffle toggles faded when disabled).
#include <QSignalSpy>
#include "ui/QV_ImageButton.h"
#include "queue/QV_QueueController.h"
#include "transport/QV_LoopButton.h"
#include "transport/transport_harness.h"
#include "ui/QV_Colors.h"
#include "ui/colour_checks.h"
#include "ui/QV_PlayPauseButton.h"
#include "ui/QV_PopUpButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

using namespace qvtest;

namespace {

// Gives each test a fresh harness whose window is active, with nothing loaded and the controller
// at its starting values, so no test depends on what an earlier one loaded or typed.
class TransportViewTest : public ::testing::Test {
protected:
    // Focus and key handling depend on the active window, so it is activated here and waited for.
    // A failed ASSERT in SetUp makes the framework skip the test body, which would otherwise
    // report misleading focus errors.
    void SetUp() override
    {
        QApplication::setActiveWindow(t.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(t.window.get()));
    }
    TransportHarness t;
    // Must stay below `t`: members are initialised in declaration order, and this reference is
    // taken from the harness's controller.
    QV_AudioController& c = *t.controller;
};

TEST_F(TransportViewTest, SpaceTogglesPlayPauseFromAnywhereButATextField)
{
    // Loads paused, so the first Space below has to start playback and the second has to stop it.
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(1.0))), 0);
    t.trackTable->setFocus();
    QTest::keyClick(t.trackTable, Qt::Key_Space);
    EXPECT_TRUE(t.view->playPauseButton()->isChecked());
    EXPECT_TRUE(c.isRunning());
    QTest::keyClick(t.trackTable, Qt::Key_Space);
    EXPECT_FALSE(c.isRunning());

    QLineEdit* field = t.view->playbackSpeedTextField();
    field->setFocus();
    field->setText("9");
    // Puts the cursor after the "9" with nothing selected, so the Space is appended and gives "9 "
    // instead of replacing the text. The player was left stopped above, so a Space that leaked
    // through would show as running.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(field->text(), "9 ");
}

// Builds its own harness under a separate suite name, because the framework does not allow TEST
// and TEST_F in one suite. No line here sets the focus, so the check sees what building and
// showing the window left behind.
TEST(TransportViewFocus, TheWindowStartsWithTheFocusOnTheTransportArea)
{
    TransportHarness t;
    QApplication::setActiveWindow(t.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.window.get()));
    EXPECT_EQ(QApplication::focusWidget(), t.view);
}

TEST_F(TransportViewTest, SpaceWithNothingLoadedAsksForASong)
{
    // The count must be exactly one, so a key press handled twice on its way up from the table
    // would fail as well.
    QSignalSpy onEmpty(&c, &QV_AudioController::playPressedOnEmpty);
    t.trackTable->setFocus();
    QTest::keyClick(t.trackTable, Qt::Key_Space);
    EXPECT_EQ(onEmpty.count(), 1);
}

TEST_F(TransportViewTest, ReturnAppliesTheFieldAndGivesTheFocusBack)
{
    QLineEdit* field = t.view->playbackPitchTextField();
    field->setFocus();
    // Selecting everything first makes the typed text replace the current value; otherwise "-250"
    // would be inserted into it.
    field->selectAll();
    QTest::keyClicks(field, "-250");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FLOAT_EQ(c.playbackPitch(), -250.0f);
    EXPECT_EQ(QApplication::focusWidget(), t.view);

    // Leaving a field without Return drops what was typed.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "700");
    t.trackTable->setFocus();
    // Both the controller and the text are checked: the typed 700 must not reach the pitch, and
    // the field must show the applied -250 again.
    EXPECT_FLOAT_EQ(c.playbackPitch(), -250.0f);
    EXPECT_EQ(field->text(), "-250");
}

// The expected values count from the controller's starting values: two Down presses bring the
// speed to 90.0, one Up brings the pitch to 100. Unlike Return, stepping leaves the focus in the
// field.
TEST_F(TransportViewTest, UpAndDownInAFieldStepTheValueAndKeepTheFocus)
{
    QLineEdit* speed = t.view->playbackSpeedTextField();
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_Down);
    QTest::keyClick(speed, Qt::Key_Down);
    EXPECT_FLOAT_EQ(c.playbackSpeedPct(), 90.0f);
    EXPECT_EQ(speed->text(), "90.0");
    EXPECT_EQ(QApplication::focusWidget(), speed);

    QLineEdit* pitch = t.view->playbackPitchTextField();
    pitch->setFocus();
    QTest::keyClick(pitch, Qt::Key_Up);
    EXPECT_FLOAT_EQ(c.playbackPitch(), 100.0f);
}

TEST_F(TransportViewTest, SeekButtonsHandedInFollowTheLoadedState)
{
    // Created without a parent, so each button is at first its own window. Finding the harness
    // window through window() afterwards shows that the view took them into its widget tree.
    auto* back = new QPushButton("<");
    auto* forward = new QPushButton(">");
    t.view->setSeekButtons(back, forward);
    EXPECT_EQ(back->window(), t.window.get());
    EXPECT_FALSE(back->isEnabled());
    ASSERT_EQ(t.load(trackForFile(ToneFiles::shared().wav(0.5))), 0);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    c.emptyPlayer();
    EXPECT_FALSE(forward->isEnabled());

    auto* shuffle = new QPushButton("shuffle");
    t.view->setShuffleButton(shuffle);
    EXPECT_EQ(shuffle->window(), t.window.get());

    auto* bar = new QLabel("position");
    t.view->setPositionBar(bar);
    EXPECT_EQ(bar->window(), t.window.get());
}

TEST_F(TransportViewTest, SettingsItemsThatWouldDoNothingAreGreyed)
{
    QMenu* menu = t.view->settingsPopup()->menu();
    const auto itemsWhenOpened = [&] {
        // Emits the menu's signal directly, so whatever updates the actions on opening runs
        // without a popup on screen. The pair holds the enabled state of save first, then of
        // remove.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        return std::pair(t.view->saveSettingsAction()->isEnabled(), t.view->removeSettingsAction()->isEnabled());
    };
    EXPECT_EQ(itemsWhenOpened(), std::pair(false, false)); // nothing loaded
    QV_Track track = trackForFile(ToneFiles::shared().wav(0.5));
    ASSERT_EQ(t.load(track), 0);
    EXPECT_EQ(itemsWhenOpened(), std::pair(true, false));
    // Saving is what makes the remove item useful: the pair goes from (true, false) for a loaded
    // song to (true, true) once its settings are stored.
    c.setPlaybackSpeedPct(80.0f);
    t.view->saveSettingsAction()->trigger();
    EXPECT_EQ(itemsWhenOpened(), std::pair(true, true));
}

TEST_F(TransportViewTest, ErrorFieldShowsOneLine)
{
    const int before = t.view->sizeHint().width();
    t.view->errorField()->setText(QString("Error loading '%1' (typ?)").arg(QString(400, 'x')));
    EXPECT_EQ(t.view->sizeHint().width(), before); // a long message does not widen the window
}

// Counts the pixels of an image close to a colour.
int pixelsNear(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Nearly opaque pixels alone count, because blended edge pixels would blur the
            // comparison. Each channel must differ by less than 12, so a red of 52 passes as near
            // and 51 against 63 does not.
            if (p.alpha() > 200 && std::abs(p.red() - colour.red()) < 12 && std::abs(p.green() - colour.green()) < 12 &&
                std::abs(p.blue() - colour.blue()) < 12)
                ++n;
        }
    return n;
}

// How far the most distinct pixel of a button's image stands from the background it is drawn on.
int strongestDifference(const QImage& drawn)
{
    // Flattening onto white turns transparency into paleness. Read straight from the grabbed
    // image, a half-transparent pixel would still report its full colour and fading by alpha would
    // go unnoticed.
    QImage image(drawn.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, drawn);
    // The top left corner stands for the background, so the button's image must not reach into it.
    const QColor background = image.pixelColor(0, 0);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            strongest = std::max({strongest, std::abs(p.red() - background.red()),
                                  std::abs(p.green() - background.green()), std::abs(p.blue() - background.blue())});
        }
    return strongest;
}

// A toggle that is off, then disabled: its image stands out from the background far less, so it
// never looks merely off.
void expectFadedWhenDisabled(QWidget* toggle)
{
    // Grabbed before the toggle is disabled, so the caller has to pass it enabled and switched
    // off.
    const QImage enabledOff = toggle->grab().toImage();
    toggle->setEnabled(false);
    const QImage disabled = toggle->grab().toImage();
    EXPECT_NE(disabled, enabledOff);
    // The disabled image must lose more than 30 % of its contrast: if the strongest difference was
    // 200 when enabled, it must now be below 140.
    EXPECT_LT(strongestDifference(disabled), strongestDifference(enabledOff) * 0.7);
}

TEST(TransportButtonsLook, ADisabledLoopButtonLooksFadedNotMerelyOff)
{
    QV_LoopButton loop;
    // Button images are recoloured to suit the palette, so the blue to look for is the one this
    // button's palette maps to.
    const QColor blue = uitest::drawnInImage(QV_Colors::blue(), loop.palette());
    loop.resize(36, 24);
    loop.setState(QV_LoopButton::On);
    loop.setImageName("LoopButton3");
    // Proves that the lit image really is drawn in blue before the off state is compared.
    EXPECT_GT(pixelsNear(loop.grab().toImage(), blue), 20);
    loop.setState(QV_LoopButton::Off);
    loop.setImageName("LoopButton1");
    expectFadedWhenDisabled(&loop);
}

TEST(TransportButtonsLook, ADisabledShuffleButtonLooksFadedNotMerelyOff)
{
    QV_QueueController queue;
    QWidget window;
    QAbstractButton* shuffle = queue.shuffleButton(&window);
    shuffle->resize(36, 24);
    // A checked button would make the comparison one of on against disabled, so the test stops
    // here if it is not off.
    ASSERT_FALSE(shuffle->isChecked());
    expectFadedWhenDisabled(shuffle);
}

TEST(TransportButtonsLook, StepButtonShowsItsAltImageWhilePressed)
{
    QV_ImageButton button("StepUp");
    button.resize(22, 22);
    EXPECT_EQ(button.shownImageName(), "StepUp");
    const QImage normal = button.grab().toImage();
    // Sets the pressed look without a mouse event, and without the click that a release would
    // send.
    button.setDown(true);
    EXPECT_EQ(button.shownImageName(), "StepUpAlt");
    EXPECT_NE(button.grab().toImage(), normal);
}

} // namespace
