#pragma once
// The transport area of the main window: album art; the title and artist lines with the one-line
// error field under them; the play/pause button between the places of the back and forward
// buttons; the loop button; the speed and pitch controls (three step buttons, a slider, a field);
// the volume slider and the settings pop-up. A place is kept for the position bar under the
// title lines. The view builds the controls and connects them to a QV_AudioController.
//
// Keyboard: space toggles play/pause anywhere in the window except while typing in a text field;
// Return in the speed or pitch field applies its value and gives the focus back to this view;
// Up and Down in those fields step the value.
#include <QPointer>
#include <QWidget>


class QAbstractButton;
class QAction;
class QButtonGroup;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QShortcut;
class QV_PopUpButton;
class QV_AudioController;
class QV_ImageButton;
class QV_LoopButton;
class QV_ScrollingTextView;
class QV_Slider;

class QV_TransportView : public QWidget {
    Q_OBJECT
public:
    explicit QV_TransportView(QWidget* parent = nullptr);
    ~QV_TransportView() override;

    // Connects the controls to the controller's commands and shows what the controller's
    // signals say from then on. The window layout then runs the controller's completeSetup and
    // showVolume().
    void attach(QV_AudioController* controller);
    // Puts the slider at the controller's volume (a jump, not a glide). The code never moves it
    // again: from then on the slider only reports the user's changes.
    void showVolume();
    // Draws text once in the title's and artist line's fonts, so the first song shown does not
    // wait for the fonts to be loaded.
    void warmTextDrawing() const;

    // The places kept for the position bar and the seek buttons (made by the navigation bar).
    // The seek buttons are enabled only while a song is loaded.
    void setPositionBar(QWidget* positionBar);
    void setSeekButtons(QAbstractButton* backward, QAbstractButton* forward);
    // The play queue's shuffle button goes beside the loop button.
    void setShuffleButton(QAbstractButton* shuffle);

    // The one-line error field: the play queue writes "Error loading '%@' (%s)" here.
    QLabel* errorField() const { return _errorField; }

    QV_ScrollingTextView* titleField() const { return _titleField; }
    QV_ScrollingTextView* artistField() const { return _artistField; }
    QLabel* albumArtImageView() const { return _albumArt; }
    QAbstractButton* playPauseButton() const { return _playPauseButton; }
    QV_LoopButton* loopButton() const { return _loopButton; }
    QV_PopUpButton* settingsPopup() const { return _settingsPopup; }
    QAction* saveSettingsAction() const { return _saveAction; }
    QAction* removeSettingsAction() const { return _removeAction; }
    QV_Slider* outputVolumeSlider() const { return _volumeSlider; }
    QV_Slider* playbackSpeedSlider() const { return _speedSlider; }
    QV_Slider* playbackPitchSlider() const { return _pitchSlider; }
    QLineEdit* playbackSpeedTextField() const { return _speedField; }
    QLineEdit* playbackPitchTextField() const { return _pitchField; }
    // The step buttons of the speed and pitch groups: 0 step down, 1 reset, 2 step up.
    QAbstractButton* speedButton(int tag) const;
    QAbstractButton* pitchButton(int tag) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeTitleColumn();
    QWidget* makePlayButtons();
    QWidget* makeStepGroup(const QString& label, QV_Slider*& slider, QLineEdit*& field,
                           QButtonGroup*& group, const QString& unit);
    QWidget* makeVolumeAndSettings();
    void connectControls();
    void observeController();
    void connectKeyboard();
    void bindSeekButtons();
    void installSpaceShortcut();
    void giveFocusBack();
    void applyTypedSpeed();
    void applyTypedPitch();
    void showEverything();
    void showTrack();
    void showLoop();
    void showSpeed(float percent);
    void showPitch(float cents);

    QPointer<QV_AudioController> _controller;
    QV_ScrollingTextView* _titleField = nullptr;
    QV_ScrollingTextView* _artistField = nullptr;
    QLabel* _errorField = nullptr;
    QLabel* _albumArt = nullptr;
    QAbstractButton* _playPauseButton = nullptr;
    QV_LoopButton* _loopButton = nullptr;
    QV_PopUpButton* _settingsPopup = nullptr;
    QAction* _saveAction = nullptr;
    QAction* _removeAction = nullptr;
    QV_Slider* _volumeSlider = nullptr;
    QV_Slider* _speedSlider = nullptr;
    QV_Slider* _pitchSlider = nullptr;
    QLineEdit* _speedField = nullptr;
    QLineEdit* _pitchField = nullptr;
    QButtonGroup* _speedMatrix = nullptr;
    QButtonGroup* _pitchMatrix = nullptr;
    QBoxLayout* _positionBarPlace = nullptr;
    QBoxLayout* _backButtonPlace = nullptr;
    QBoxLayout* _forwardButtonPlace = nullptr;
    QBoxLayout* _accessoryPlace = nullptr;
    QPointer<QAbstractButton> _seekBackwardButton;
    QPointer<QAbstractButton> _seekForwardButton;
    QPointer<QShortcut> _spaceShortcut;
    bool _sliderMoving = false; // a change the user is making with one of the sliders
};
