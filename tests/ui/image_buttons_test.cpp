/*
 * Checks the picture-drawing controls by setting state, press and names from outside, then
 * comparing either the image name a control reports or the pixels it renders. Name checks cover
 * the choice of image. Pixel checks count or sample colours, with expected values taken through
 * uitest::drawnInImage and the control's own palette. Simulated clicks cover the toggling, and a
 * QAction is used to show that changes travel both ways between action and button. The fallback
 * rules and the centring arithmetic are tested on their own, without a widget.
 */
#include "ui/QV_ButtonImages.h"
#include "ui/QV_Colors.h"
#include "ui/QV_ImageButton.h"
#include "ui/QV_ImageCentring.h"
#include "ui/QV_PlayPauseButton.h"
#include "ui/QV_PopUpButton.h"
#include "ui/colour_checks.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

using uitest::renderedImage;

TEST(PlayPauseButton, ChoosesItsImageByStateAndPress)
{
    struct Case {
        int state;
        bool pressed;
        const char* image;
    };
    // Off takes the image name and On the alternate name, and a press adds "Alt" to whichever
    // applies, so On while pressed gives "PauseAlt". Mixed gives an empty name, pressed or not.
    const Case cases[] = {{QV_PlayPauseButton::Off, false, "Play"},
                          {QV_PlayPauseButton::Off, true, "PlayAlt"},
                          {QV_PlayPauseButton::On, false, "Pause"},
                          {QV_PlayPauseButton::On, true, "PauseAlt"},
                          {QV_PlayPauseButton::Mixed, false, ""},
                          {QV_PlayPauseButton::Mixed, true, ""}};
    QV_PlayPauseButton button;
    button.setImageName(QStringLiteral("Play"));
    // For this button the alternate name is the picture for On. In QV_PopUpButton the same setter
    // names the picture for a press.
    button.setAlternateImageName(QStringLiteral("Pause"));
    for (const Case& c : cases) {
        button.setState(c.state);
        button.setDown(c.pressed);
        EXPECT_EQ(button.shownImageName(), QString::fromLatin1(c.image))
            << c.state << " pressed " << c.pressed;
    }
}

TEST(PlayPauseButton, ClickTogglesOnAndOff)
{
    QV_PlayPauseButton button;
    button.resize(40, 40);
    button.setImageName(QStringLiteral("Play"));
    button.setAlternateImageName(QStringLiteral("Pause"));
    // Starting from Mixed shows that a click there leads to On; the second click then goes from On
    // to Off.
    button.setState(QV_PlayPauseButton::Mixed);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.state(), QV_PlayPauseButton::On);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.state(), QV_PlayPauseButton::Off);
}

TEST(PlayPauseButton, DrawsTheBlueDiscUndimmedTheGreyOneWhilePressedAndNothingWhenMixed)
{
    QV_PlayPauseButton button;
    button.resize(40, 40);
    button.setImageName(QStringLiteral("Play"));
    button.setAlternateImageName(QStringLiteral("Pause"));
    button.setEnabled(false); // disabled buttons keep their images undimmed
    // This point lies left of the symbol, so it samples the disc's fill, while (20, 20) falls on
    // the white symbol in the middle.
    const QPoint disc(8, 20);
    const QColor blue = uitest::drawnInImage(QV_Colors::blue(), button.palette());
    const QColor grey = uitest::drawnInImage(QV_Colors::grey(), button.palette());
    EXPECT_TRUE(uitest::near(renderedImage(button).pixelColor(disc), blue, 2));
    EXPECT_TRUE(uitest::near(renderedImage(button).pixelColor(20, 20), Qt::white, 2));

    button.setEnabled(true);
    button.setDown(true);
    EXPECT_TRUE(uitest::near(renderedImage(button).pixelColor(disc), grey, 2));

    button.setState(QV_PlayPauseButton::Mixed);
    const QImage mixed = renderedImage(button);
    // With a tolerance of 0, all 1600 pixels must be fully transparent, so even a faint leftover
    // of the disc fails the test.
    EXPECT_EQ(uitest::countNear(mixed, mixed.rect(), Qt::transparent, 0), 40 * 40);
}

TEST(ButtonImages, ALookWithoutAnImageOfItsOwnFallsBack)
{
    using Look = QV_ButtonImages::Look;
    QV_ButtonImages images;
    // One name fills two looks: Normal gets it as it stands and Pressed gets it with "Alt" added.
    images.setNormalAndAlt(QStringLiteral("SettingsButtonOn"));
    images.setImage(Look::Checked, QStringLiteral("NoSuchImage"));
    images.setImage(Look::Mixed, QString());
    const struct {
        Look look;
        const char* image;
    } cases[] = {{Look::Normal, "SettingsButtonOn"},
                 {Look::Pressed, "SettingsButtonOnAlt"},
                 {Look::Checked, "SettingsButtonOn"},        // its image has no resource
                 {Look::CheckedPressed, "SettingsButtonOn"}, // unset: as checked
                 {Look::Mixed, ""}};                         // set to nothing
    for (const auto& c : cases)
        EXPECT_EQ(images.image(c.look), QString::fromLatin1(c.image)) << int(c.look);

    // This replaces what was set before, including the look that had been falling back to Checked.
    images.setEveryLook(QStringLiteral("LoopButton2"));
    EXPECT_EQ(images.image(Look::CheckedPressed), QStringLiteral("LoopButton2"));
}

TEST(ImageCentring, CentresOnTheControlRoundingHalvesAwayFromZero)
{
    struct Case {
        QSize frame, image;
        QPoint origin;
    };
    // Each axis is half of frame minus image: 50 - 30 gives 10 and 30 - 24 gives 3. Integer
    // division would turn both one-pixel differences into 0, which the middle two cases catch.
    const Case cases[] = {{{40, 40}, {40, 40}, {0, 0}},
                          {{41, 40}, {40, 40}, {1, 0}},   // 0.5 -> 1
                          {{39, 40}, {40, 40}, {-1, 0}},  // -0.5 -> -1
                          {{50, 30}, {30, 24}, {10, 3}}};
    for (const Case& c : cases)
        EXPECT_EQ(QV_ImageCentring::centredOrigin(c.frame, c.image), c.origin)
            << c.frame.width() << "x" << c.frame.height();
}

TEST(PopUpButton, ShowsItsAlternateImageWhilePressedOnlyWhenItHasOne)
{
    QV_PopUpButton popup;
    popup.resize(30, 24);
    popup.setImageName(QStringLiteral("SettingsButtonOff"));
    popup.setDown(true);
    EXPECT_EQ(popup.shownImageName(), QStringLiteral("SettingsButtonOff"));

    // The button is still held down here, so the new name must show at once; the choice can't be
    // fixed at the moment of the press.
    popup.setAlternateImageName(QStringLiteral("SettingsButtonOffAlt"));
    EXPECT_EQ(popup.shownImageName(), QStringLiteral("SettingsButtonOffAlt"));
    popup.setDown(false);
    EXPECT_EQ(popup.shownImageName(), QStringLiteral("SettingsButtonOff"));
}

TEST(PopUpButton, DrawsTheSettingsMarkInBlueWhenOnAndGreyWhenOff)
{
    QV_PopUpButton popup;
    popup.resize(30, 24);
    popup.setImageName(QStringLiteral("SettingsButtonOn"));
    const QColor blue = uitest::drawnInImage(QV_Colors::blue(), popup.palette());
    const QColor grey = uitest::drawnInImage(QV_Colors::grey(), popup.palette());
    QImage image = renderedImage(popup);
    // The count ignores where the mark lies: more than 40 pixels of one colour and none of the
    // other tell the two images apart.
    EXPECT_GT(uitest::countNear(image, image.rect(), blue, 3), 40);
    EXPECT_EQ(uitest::countNear(image, image.rect(), grey, 3), 0);

    popup.setImageName(QStringLiteral("SettingsButtonOff"));
    image = renderedImage(popup);
    EXPECT_GT(uitest::countNear(image, image.rect(), grey, 3), 40);
    EXPECT_EQ(uitest::countNear(image, image.rect(), blue, 3), 0);
}

TEST(ImageButton, StandsForItsActionAndShowsItsCheckedImageWhileTheActionIsOn)
{
    // Declared before the button, so it is destroyed after it and the button's default action
    // exists for the button's whole life.
    QAction action(QStringLiteral("Shuffle"));
    action.setCheckable(true);
    QV_ImageButton button(QStringLiteral("ShuffleOff"));
    button.resize(button.sizeHint());
    button.setCheckedImageName(QStringLiteral("ShuffleOn"));
    button.setDefaultAction(&action);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Shuffle"));

    // Without a position the click lands on the widget's centre. Action and button must both end
    // up checked, so a click that toggled the action twice would fail here.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(button.shownImageName(), QStringLiteral("ShuffleOn"));

    action.setChecked(false); // from elsewhere: a menu, the media-player service
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.shownImageName(), QStringLiteral("ShuffleOff"));
    action.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
}
