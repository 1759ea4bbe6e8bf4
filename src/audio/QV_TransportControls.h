#pragma once
// The controls of the transport area that the playback controller drives. The window layout
// (the transport area widget) creates them, fills this set of references and hands it to
// QV_AudioController::setControls before running completeSetup. None of them is owned by the
// controller; a reference left empty is simply not touched.
#include <QPointer>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QV_PopUpButton;
class QWidget;
class QV_LoopButton;
class QV_ScrollingTextView;
class QV_Slider;

struct QV_TransportControls {
    QPointer<QWidget> mainWindow;              // takes the focus back when a control is used
    QPointer<QV_ScrollingTextView> titleField; // song title, font size 22
    QPointer<QV_ScrollingTextView> artistField; // artist and album, font size 16
    QPointer<QLabel> albumArtImageView;
    QPointer<QAbstractButton> playPauseButton; // checkable: on is playing
    QPointer<QAbstractButton> seekForwardButton;
    QPointer<QAbstractButton> seekBackwardButton;
    QPointer<QV_LoopButton> loopButton;
    QPointer<QV_PopUpButton> settingsPopup; // its image is the settings mark; its menu saves/removes
    QPointer<QV_Slider> outputVolumeSlider;
    QPointer<QButtonGroup> playbackSpeedMatrix; // ids: 0 step down, 1 reset, 2 step up
    QPointer<QV_Slider> playbackSpeedSlider;
    QPointer<QLineEdit> playbackSpeedTextField;
    QPointer<QButtonGroup> playbackPitchMatrix;
    QPointer<QV_Slider> playbackPitchSlider;
    QPointer<QLineEdit> playbackPitchTextField;
};
