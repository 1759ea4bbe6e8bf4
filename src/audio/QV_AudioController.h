#pragma once
// The one object through which the program plays music. It owns the audio engine (the sample
// store and the chain equalizer -> time-pitch -> output) for the whole life of the process, holds
// the song now loaded, and drives the transport area: title and artist lines, album art,
// play/pause, the seek buttons' enabled state, the loop button, the speed and pitch controls and
// the settings pop-up. Everything here runs on the main thread.
#include "audio/QV_TransportControls.h"
#include "library/record/QV_TrackRecord.h"
#include "platform/audio/QV_AudioFormat.h"
#include "platform/audio/QV_Status.h"
#include "settings/QV_SpeedPitch.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>

class QV_SettingsController;

class QV_AudioController : public QObject {
    Q_OBJECT
public:
    // Builds the audio chain. When that fails the program cannot play anything: the user is told
    // "Quaverly cannot build its audio system. (Error %d)" and the application quits.
    // buildStatus() keeps the result for callers (and tests) that look.
    explicit QV_AudioController(QObject* parent = nullptr);
    ~QV_AudioController() override;

    QV_Status buildStatus() const { return _buildStatus; }

    // --- wiring by the window layout ---
    void setSettings(QV_SettingsController* settings) { _settings = settings; }
    QV_SettingsController* settings() const { return _settings; }
    void setControls(const QV_TransportControls& controls);
    const QV_TransportControls& controls() const { return _controls; }
    // Runs once the references are set: restores the volume, sets fonts and button looks,
    // disables the transport buttons, resets the transport and leaves the output stopped.
    void completeSetup();

    // --- playback ---
    // Stops the output, makes track the current track (before anything can fail, so an error
    // message can name it), decodes its file and, on success, shows it and applies its stored
    // speed and pitch; starts the output when the play button is on. Posts QVCurrentTrackChanged
    // in every case. Returns the decoder's status unchanged (0 on success).
    QV_Status loadTrackObject(const QV_Track& track);
    // Whether the song loaded last plays with damage skipped (packets that did not decode, or data
    // that ended before its stated length), so that the window can say so. A long song goes on
    // decoding after loadTrackObject has returned: this is known once songDecoded() has come.
    bool loadSkippedDamage() const;
    bool isDecoding() const;
    void emptyPlayer();
    void resetPlaybackSystem();
    QV_Track currentTrack() const { return _currentTrack; }

    // --- per-song settings ---
    void updateSettingsPopup();
    // The image the settings pop-up shows: "SettingsButtonOn" or "SettingsButtonOff".
    QString settingsMarkName() const { return _settingsMarkName; }
    QImage albumArtImage() const;

    // --- volume and equalizer (band is the unit's band number 2, 5, ... 29, not an index) ---
    float outputVolume() const;
    void setOutputVolume(float volume); // also stores "outputVolume"
    float eqLevelForIndex(uint32_t band) const;
    void setEqLevelForIndex(float decibels, uint32_t band);

    // --- engine state ---
    uint64_t currentFrame() const;
    void setCurrentFrame(uint64_t frame); // a seek: also resets the units' internal buffers
    uint64_t totalFrames() const;
    uint64_t loopStartFrame() const;
    void setLoopStartFrame(uint64_t frame);
    uint64_t loopEndFrame() const;
    void setLoopEndFrame(uint64_t frame);
    bool isLooping() const;
    void setIsLooping(bool looping);
    bool trackHasEnded() const;
    void setTrackHasEnded(bool ended);
    int64_t currentSeconds() const; // truncated toward zero
    int64_t totalSeconds() const;
    QV_AudioStreamBasicDescription audioBufferFormat() const;
    bool isRunning() const;
    void setIsRunning(bool running);

    // --- speed, pitch and loop ---
    // The controls' ranges (the sliders carry them; these are what the transport area sets).
    static constexpr float kSpeedMinimum = 25.0f, kSpeedMaximum = 200.0f, kSpeedStep = 5.0f;
    static constexpr float kPitchMinimum = -1200.0f, kPitchMaximum = 1200.0f, kPitchStep = 100.0f;
    float speedMinimum() const; // the speed slider's minimum (kSpeedMinimum without a slider)
    float speedMaximum() const;
    float pitchMinimum() const;
    float pitchMaximum() const;
    float playbackSpeedPct() const;          // the rate parameter x 100
    void setPlaybackSpeedPct(float percent); // glides the slider, sets the field, then the unit
    float playbackPitch() const;             // the pitch parameter truncated to whole cents
    void setPlaybackPitch(float cents);
    bool loopStartIsSet() const { return _loopStartIsSet; }
    void setLoopStartIsSet(bool isSet);

signals:
    // Something the transport shows changed from the main thread: playing or paused, the
    // position by a seek, the loop, the volume, the song. What the engine advances by itself
    // (the play position, the stop at the end of a song) is not announced: whoever shows it
    // while playing reads it on a timer.
    void transportStateChanged();

public slots:
    // Actions of the transport controls.
    void playPauseButtonPressed();
    void saveSettings();
    void removeSettings();
    void speedButtonPressed(int tag);   // 0 step down 5 %, 1 reset to 100 %, 2 step up 5 %
    // The slider's actions carry the value the user moved it to (the knob may still be gliding).
    void speedSliderMoved(float sliderValue);
    void speedTextChanged();
    void pitchButtonPressed(int tag);   // 0 step down 100 cents, 1 reset to 0, 2 step up 100 cents
    void pitchSliderMoved(float sliderValue);
    void pitchTextChanged();
    void loopButtonPressed();

signals:
    // The song loaded last has finished decoding (its length and loadSkippedDamage() are final).
    void songDecoded();

private:
    void watchDecode();

    QV_Status decodeCurrentTrack();
    void showLoadedTrack();
    void applyStoredSettings(QV_SpeedPitch values);
    void setTransportButtonsEnabled(bool enabled);
    void showAlbumArt();
    void makeMainWindowFirstResponder();
    void applySpeed(float percent, bool glideSlider);
    void applyPitch(float cents, bool glideSlider);

    QV_Status _buildStatus = 0;
    QString _settingsMarkName = QStringLiteral("SettingsButtonOff");
    QV_SettingsController* _settings = nullptr;
    QV_TransportControls _controls;
    QV_Track _currentTrack;
    bool _loopStartIsSet = false;
    QTimer* _decodeWatch = nullptr;
};
