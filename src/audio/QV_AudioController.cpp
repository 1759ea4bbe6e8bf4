#include "audio/QV_AudioController.h"

#include "ui/QV_LoopButton.h"
#include "ui/QV_TextFieldValue.h"
#include "audio/QV_TransportWidgets.h"
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_FatalBuildFailure.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/images/QV_Images.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "settings/QV_SettingsController.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_ScrollingTextView.h"
#include "ui/QV_Slider.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {
const QString outputVolumeKey = QStringLiteral("outputVolume");
const QString albumArtPlaceholder = QStringLiteral("QVAlbumArt");

QV_AudioEngine& engine() { return QV_AudioEngine::shared(); }

// "Ann ● Blue", or whichever of the two is not empty, or nothing.
QString artistLine(const QV_TrackRecord& record)
{
    const QString artist = record.artist();
    const QString album = record.album();
    if (artist.isEmpty() || album.isEmpty())
        return artist + album;
    return artist + QStringLiteral(" \u25CF ") + album;
}

float clampedTo(float value, float lo, float hi) { return std::max(lo, std::min(value, hi)); }
} // namespace

QV_AudioController::QV_AudioController(QObject* parent) : QObject(parent)
{
    _buildStatus = QV_FatalBuildFailure::buildAudioChainOrTerminate();
    _decodeWatch = new QTimer(this);
    _decodeWatch->setInterval(50);
    connect(_decodeWatch, &QTimer::timeout, this, &QV_AudioController::watchDecode);
}

QV_AudioController::~QV_AudioController() = default;

void QV_AudioController::setControls(const QV_TransportControls& controls) { _controls = controls; }

void QV_AudioController::completeSetup()
{
    // A stored 0 (or no stored value) means full volume. A value that cannot be a gain (from a
    // hand-edited file) is brought into 0..1 rather than handed to the output as it is.
    float stored = QV_UserDefaults::standardUserDefaults().floatForKey(outputVolumeKey);
    if (!std::isfinite(stored))
        stored = 0.0f;
    setOutputVolume(stored != 0.0f ? clampedTo(stored, 0.0f, 1.0f) : 1.0f);

    QV_TransportWidgets::setFontSize(_controls.titleField, 22.0);
    QV_TransportWidgets::setFontSize(_controls.artistField, 16.0);
    showAlbumArt();
    setTransportButtonsEnabled(false);
    updateSettingsPopup();
    resetPlaybackSystem();
    setIsRunning(false);
}

QV_Status QV_AudioController::loadTrackObject(const QV_Track& track)
{
    setIsRunning(false);
    _decodeWatch->stop();
    _currentTrack = track; // before anything can fail: the queue's error message names it

    const QV_Status status = decodeCurrentTrack();
    if (status == QVStatus::noErr)
        showLoadedTrack();
    if (status == QVStatus::noErr)
        _decodeWatch->start(); // songDecoded() comes once the decode is done, after this returns

    QV_NotificationCenter::defaultCenter().post(QVCurrentTrackChanged);
    emit transportStateChanged();
    return status;
}

QV_Status QV_AudioController::decodeCurrentTrack()
{
    if (!_currentTrack)
        return QVStatus::fileNotFound;
    const std::optional<QUrl> url = _currentTrack->fileURL();
    if (!url || !url->isLocalFile())
        return QVStatus::fileNotFound;
    return engine().loadFileIntoBuffers(QV_NativePath::fromFileURL(*url));
}

void QV_AudioController::showLoadedTrack()
{
    QV_TransportWidgets::setString(_controls.titleField, _currentTrack->title());
    QV_TransportWidgets::setString(_controls.artistField, artistLine(*_currentTrack));
    showAlbumArt();
    setTransportButtonsEnabled(true);
    resetPlaybackSystem();
    if (_currentTrack->hasSettings() && _settings)
        applyStoredSettings(_settings->valuesForInode(_currentTrack->inode()));
    updateSettingsPopup();
    setIsRunning(_controls.playPauseButton && _controls.playPauseButton->isChecked());
}

// Speed first, then pitch. A stored value comes from a file and is kept inside the controls'
// ranges, so the unit never refuses it while the controls show it.
void QV_AudioController::applyStoredSettings(QV_SpeedPitch values)
{
    const float speed = std::isfinite(values.speed) ? values.speed : 100.0f;
    const float pitch = std::isfinite(values.pitch) ? values.pitch : 0.0f;
    setPlaybackSpeedPct(clampedTo(speed, speedMinimum(), speedMaximum()));
    setPlaybackPitch(clampedTo(pitch, pitchMinimum(), pitchMaximum()));
}

bool QV_AudioController::loadSkippedDamage() const
{
    return engine().loadDamage().any();
}

bool QV_AudioController::isDecoding() const
{
    return engine().isDecoding();
}

// Looks a few times a second while a song decodes behind its playback (the decode's thread makes
// no Qt call), and stops once it is done.
void QV_AudioController::watchDecode()
{
    if (engine().isDecoding())
        return;
    _decodeWatch->stop();
    emit songDecoded();
}

void QV_AudioController::emptyPlayer()
{
    setIsRunning(false);
    _decodeWatch->stop();
    engine().releaseBuffers();
    _currentTrack.reset();
    QV_TransportWidgets::setString(_controls.titleField, QString());
    QV_TransportWidgets::setString(_controls.artistField, QString());
    showAlbumArt();
    setTransportButtonsEnabled(false);
    updateSettingsPopup();
    if (_controls.playPauseButton)
        _controls.playPauseButton->setChecked(false);
    resetPlaybackSystem();
    QV_NotificationCenter::defaultCenter().post(QVCurrentTrackChanged);
    emit transportStateChanged();
}

void QV_AudioController::resetPlaybackSystem()
{
    setTrackHasEnded(false);
    if (_controls.loopButton)
        _controls.loopButton->setState(QV_LoopButton::Off);
    setLoopEndFrame(0);
    setLoopStartFrame(0);
    setIsLooping(false);
    setLoopStartIsSet(false);
    if (_controls.loopButton)
        _controls.loopButton->setImageName(QStringLiteral("LoopButton1"));
    setPlaybackSpeedPct(100.0f);
    setPlaybackPitch(0.0f);
}

void QV_AudioController::setTransportButtonsEnabled(bool enabled)
{
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(_controls.loopButton.data()),
                                    _controls.seekForwardButton.data(), _controls.seekBackwardButton.data()}) {
        if (button)
            button->setEnabled(enabled);
    }
}

void QV_AudioController::showAlbumArt()
{
    if (_controls.albumArtImageView)
        QV_TransportWidgets::showImage(_controls.albumArtImageView, albumArtImage());
}

// --- play/pause and per-song settings -----------------------------------------------------------

void QV_AudioController::playPauseButtonPressed()
{
    if (!_currentTrack) {
        QV_NotificationCenter::defaultCenter().post(QVPlayPressedOnEmpty);
        return;
    }
    setIsRunning(_controls.playPauseButton && _controls.playPauseButton->isChecked());
}

void QV_AudioController::saveSettings()
{
    if (!_currentTrack || !_settings)
        return;
    const QV_SpeedPitch values{playbackSpeedPct(), playbackPitch()};
    _currentTrack->setHasSettings(_settings->setValuesForInode(values, _currentTrack->inode()));
    updateSettingsPopup();
}

void QV_AudioController::removeSettings()
{
    if (!_currentTrack || !_settings)
        return;
    _currentTrack->setHasSettings(_settings->setValuesForInode(QV_SpeedPitch{100.0f, 0.0f}, _currentTrack->inode()));
    updateSettingsPopup();
}

void QV_AudioController::updateSettingsPopup()
{
    const bool hasSettings = _currentTrack && _currentTrack->hasSettings();
    _settingsMarkName = hasSettings ? QStringLiteral("SettingsButtonOn") : QStringLiteral("SettingsButtonOff");
    if (_controls.settingsPopup)
        QV_TransportWidgets::setPopupImage(_controls.settingsPopup, _settingsMarkName);
}

QImage QV_AudioController::albumArtImage() const
{
    const QByteArray& data = engine().albumArtData();
    if (!data.isEmpty()) {
        QImage picture;
        if (picture.loadFromData(data) && !picture.isNull())
            return picture;
    }
    return QV_Images::image(albumArtPlaceholder, QV_Images::naturalSize(albumArtPlaceholder), 1.0);
}

// --- volume and equalizer ---------------------------------------------------------------------

float QV_AudioController::outputVolume() const { return engine().outputVolume(); }

void QV_AudioController::setOutputVolume(float volume)
{
    engine().setOutputVolume(volume);
    QV_UserDefaults::standardUserDefaults().setFloatForKey(volume, outputVolumeKey);
    emit transportStateChanged();
}

float QV_AudioController::eqLevelForIndex(uint32_t band) const { return engine().eqBandLevel(band); }
void QV_AudioController::setEqLevelForIndex(float decibels, uint32_t band) { engine().setEqBandLevel(band, decibels); }

// --- engine state -------------------------------------------------------------------------------

uint64_t QV_AudioController::currentFrame() const { return engine().currentFrame(); }
void QV_AudioController::setCurrentFrame(uint64_t frame)
{
    engine().setCurrentFrame(frame);
    emit transportStateChanged();
}
uint64_t QV_AudioController::totalFrames() const { return engine().totalFrames(); }
uint64_t QV_AudioController::loopStartFrame() const { return engine().loopStartFrame(); }
void QV_AudioController::setLoopStartFrame(uint64_t frame)
{
    engine().setLoopStartFrame(frame);
    emit transportStateChanged();
}
uint64_t QV_AudioController::loopEndFrame() const { return engine().loopEndFrame(); }
void QV_AudioController::setLoopEndFrame(uint64_t frame) { engine().setLoopEndFrame(frame); }
bool QV_AudioController::isLooping() const { return engine().isLooping(); }
void QV_AudioController::setIsLooping(bool looping)
{
    engine().setIsLooping(looping);
    emit transportStateChanged();
}
bool QV_AudioController::trackHasEnded() const { return engine().trackHasEnded(); }
void QV_AudioController::setTrackHasEnded(bool ended) { engine().setTrackHasEnded(ended); }
int64_t QV_AudioController::currentSeconds() const { return engine().currentSeconds(); }
int64_t QV_AudioController::totalSeconds() const { return engine().totalSeconds(); }
QV_AudioStreamBasicDescription QV_AudioController::audioBufferFormat() const { return engine().audioBufferFormat(); }
bool QV_AudioController::isRunning() const { return engine().isRunning(); }
void QV_AudioController::setIsRunning(bool running)
{
    engine().setIsRunning(running);
    emit transportStateChanged();
}

void QV_AudioController::setLoopStartIsSet(bool isSet)
{
    _loopStartIsSet = isSet;
    emit transportStateChanged();
}

// --- speed, pitch and loop ----------------------------------------------------------------------

float QV_AudioController::speedMinimum() const { return QV_TransportWidgets::minimum(_controls.playbackSpeedSlider, kSpeedMinimum); }
float QV_AudioController::speedMaximum() const { return QV_TransportWidgets::maximum(_controls.playbackSpeedSlider, kSpeedMaximum); }
float QV_AudioController::pitchMinimum() const { return QV_TransportWidgets::minimum(_controls.playbackPitchSlider, kPitchMinimum); }
float QV_AudioController::pitchMaximum() const { return QV_TransportWidgets::maximum(_controls.playbackPitchSlider, kPitchMaximum); }

float QV_AudioController::playbackSpeedPct() const { return engine().playbackRate() * 100.0f; }

void QV_AudioController::setPlaybackSpeedPct(float percent) { applySpeed(percent, true); }

// The slider's own moves do not glide it: it is already where the user put it, and a glide
// started from inside its drag would pull the knob away from the pointer.
void QV_AudioController::applySpeed(float percent, bool glideSlider)
{
    if (glideSlider)
        QV_TransportWidgets::glideTo(_controls.playbackSpeedSlider, percent);
    if (_controls.playbackSpeedTextField)
        _controls.playbackSpeedTextField->setText(QV_TextFieldValue::formatSpeed(percent));
    engine().setPlaybackRate(percent / 100.0f);
}

// Whole cents, truncated toward zero, as a 16-bit count.
float QV_AudioController::playbackPitch() const { return float(int16_t(engine().playbackPitch())); }

void QV_AudioController::setPlaybackPitch(float cents) { applyPitch(cents, true); }

void QV_AudioController::applyPitch(float cents, bool glideSlider)
{
    if (glideSlider)
        QV_TransportWidgets::glideTo(_controls.playbackPitchSlider, cents);
    if (_controls.playbackPitchTextField)
        _controls.playbackPitchTextField->setText(QV_TextFieldValue::formatPitch(cents));
    engine().setPlaybackPitch(cents);
}

// The main window becomes its own first responder: editing in a field ends (without applying).
void QV_AudioController::makeMainWindowFirstResponder()
{
    if (_controls.mainWindow)
        _controls.mainWindow->setFocus(Qt::OtherFocusReason);
}

void QV_AudioController::speedButtonPressed(int tag)
{
    makeMainWindowFirstResponder();
    const float v = playbackSpeedPct();
    float result = v;
    switch (tag) {
    case 0: result = v - kSpeedStep; break;
    case 1: result = 100.0f; break;
    case 2: result = v + kSpeedStep; break;
    default: break;
    }
    setPlaybackSpeedPct(clampedTo(result, speedMinimum(), speedMaximum()));
}

void QV_AudioController::speedSliderMoved(float sliderValue)
{
    makeMainWindowFirstResponder();
    applySpeed(sliderValue, false);
}

void QV_AudioController::speedTextChanged()
{
    if (!_controls.playbackSpeedTextField)
        return;
    const float typed = QV_TextFieldValue::leadingNumber(_controls.playbackSpeedTextField->text());
    if (typed == 0.0f) {
        _controls.playbackSpeedTextField->setText(QV_TextFieldValue::formatSpeed(playbackSpeedPct()));
        return;
    }
    setPlaybackSpeedPct(clampedTo(typed, speedMinimum(), speedMaximum()));
}

void QV_AudioController::pitchButtonPressed(int tag)
{
    makeMainWindowFirstResponder();
    const float v = playbackPitch();
    float result = v;
    switch (tag) {
    case 0: result = v - kPitchStep; break;
    case 1: result = 0.0f; break;
    case 2: result = v + kPitchStep; break;
    default: break;
    }
    setPlaybackPitch(clampedTo(result, pitchMinimum(), pitchMaximum()));
}

void QV_AudioController::pitchSliderMoved(float sliderValue)
{
    makeMainWindowFirstResponder();
    applyPitch(sliderValue, false);
}

void QV_AudioController::pitchTextChanged()
{
    if (!_controls.playbackPitchTextField)
        return;
    const float typed = QV_TextFieldValue::leadingNumber(_controls.playbackPitchTextField->text());
    if (typed == 0.0f) {
        _controls.playbackPitchTextField->setText(QV_TextFieldValue::formatPitch(playbackPitch()));
        return;
    }
    setPlaybackPitch(clampedTo(typed, pitchMinimum(), pitchMaximum()));
}

// The button has already advanced its state when this runs; the state says what the click meant.
void QV_AudioController::loopButtonPressed()
{
    if (!_controls.loopButton)
        return;
    const uint64_t c = currentFrame();
    switch (_controls.loopButton->state()) {
    case QV_LoopButton::Mixed: // A is marked
        setLoopStartFrame(c);
        setIsLooping(false);
        setLoopStartIsSet(true);
        _controls.loopButton->setImageName(QStringLiteral("LoopButton2"));
        break;
    case QV_LoopButton::On: // B is marked: the loop starts at once
        if (!QV_AudioEngine::isPlayableLoop(loopStartFrame(), c)) {
            // An end at or before A, or too close after it to wrap smoothly: not a loop. A
            // stays marked, so the next click can mark B again.
            _controls.loopButton->setState(QV_LoopButton::Mixed);
            break;
        }
        setLoopEndFrame(c);
        setIsLooping(true);
        _controls.loopButton->setImageName(QStringLiteral("LoopButton3"));
        break;
    case QV_LoopButton::Off: // the loop frames keep their values but no longer act
        setIsLooping(false);
        setLoopStartIsSet(false);
        _controls.loopButton->setImageName(QStringLiteral("LoopButton1"));
        break;
    }
}
