#pragma once
// The playback core: the one object through which the program plays music. It owns the audio
// engine (the sample store and the chain equalizer -> time-pitch -> output) for the whole life of
// the process and the playback state: the current track, playing or paused, speed, pitch, the
// loop and the volume. It holds no widget: every change is announced by a signal, and the
// transport area, the position bar, the media-player service and the tray show what the signals
// say. Every user command is an action of its catalogue (actions()), triggered alike by the
// buttons, the keys, the menus, the tray, the media keys and the media-player service.
//
// A quarter-second clock runs while the output plays: it is where the program notices that the
// engine has played the song to its end (trackEnded(), which the play queue answers with the next
// song) and that a loop has jumped back (positionJumped()).
//
// Everything here runs on the main thread.
#include "audio/QV_ActionCatalogue.h"
#include "library/record/QV_TrackRecord.h"
#include "platform/audio/QV_AudioFormat.h"
#include "platform/audio/QV_Status.h"
#include "settings/QV_SpeedPitch.h"
#include "settings/QV_SteppedValue.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QAction;
class QV_SettingsController;

class QV_AudioController : public QObject {
    Q_OBJECT
public:
    // What the loop command has done so far: nothing, A marked, or A and B marked (looping).
    enum class LoopState { Off, StartMarked, Looping };

    // The controls' ranges and steps.
    static constexpr QV_SteppedValue kSpeed{25.0f, 200.0f, 5.0f, 100.0f};   // percent
    static constexpr QV_SteppedValue kPitch{-1200.0f, 1200.0f, 100.0f, 0.0f}; // cents
    static constexpr float kSpeedMinimum = kSpeed.minimum, kSpeedMaximum = kSpeed.maximum, kSpeedStep = kSpeed.step;
    static constexpr float kPitchMinimum = kPitch.minimum, kPitchMaximum = kPitch.maximum, kPitchStep = kPitch.step;
    // How often the clock looks at the engine while a song plays.
    static constexpr int kClockIntervalMs = 250;

    // Builds the audio chain. When that fails the program cannot play anything: the user is told
    // "Quaverly cannot build its audio system. (Error %d)" and the application quits.
    // buildStatus() keeps the result for callers (and tests) that look.
    explicit QV_AudioController(QObject* parent = nullptr);
    ~QV_AudioController() override;

    QV_Status buildStatus() const { return _buildStatus; }

    void setSettings(QV_SettingsController* settings) { _settings = settings; }
    QV_SettingsController* settings() const { return _settings; }
    // Runs once the references are set: restores the volume, resets the transport and leaves the
    // output stopped and the player paused.
    void completeSetup();

    // --- commands ---
    QV_ActionCatalogue* actions() const { return _actions; }
    QAction* action(const char* name) const;

    // --- playback ---
    // Stops the output, makes track the current track (before anything can fail, so an error
    // message can name it), decodes its file and, on success, shows it with its stored speed and
    // pitch (or 100 % and 0 cents) and starts the output when the player is playing, or when
    // startPlaying is true (then the player plays from now on). Emits currentTrackChanged() in
    // every case. Returns the decoder's status unchanged (0 on success).
    QV_Status loadTrackObject(const QV_Track& track, bool startPlaying = false);
    // Whether the song loaded last plays with damage skipped (packets that did not decode, or data
    // that ended before its stated length), so that the window can say so. A long song goes on
    // decoding after loadTrackObject has returned: this is known once songDecoded() has come.
    bool loadSkippedDamage() const;
    bool isDecoding() const;
    void emptyPlayer();
    void resetPlaybackSystem();
    QV_Track currentTrack() const { return _currentTrack; }
    // The song the transport shows: the current track once it has loaded; none after
    // emptyPlayer. A failed load leaves it as it was (the queue moves on or empties the player).
    QV_Track shownTrack() const { return _shownTrack; }

    // Playing or paused: what the play/pause command last chose (its action's checked state,
    // except while the sound server does not answer: the action then shows paused). A song that
    // has played to its end leaves the player playing with the output stopped; the next song
    // then plays at once.
    bool isPlaying() const { return _playing; }
    // Sets the player playing or paused and starts or stops the output to match. Playing with no
    // song asks for one (playPressedOnEmpty()) instead.
    void setPlaying(bool playing);

    // --- per-song settings ---
    void saveSettings();
    void removeSettings();
    void updateSettingsPopup();
    // Enables the save and remove commands when they would do something: a song to save for, a
    // saved record to remove (the settings pop-up asks just before it opens).
    void updateSettingsActions();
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
    // The frame the user hears now (the current frame less what is in flight to the speaker):
    // marks, the position bar, its times and the seek buttons go by this one.
    uint64_t heardFrame() const;
    int64_t heardSeconds() const; // truncated toward zero
    void setCurrentFrame(uint64_t frame); // a seek: also resets the units' internal buffers
    // A seek that never lands before a set loop start: to the loop start when one is set at or
    // after frame, else to frame. No upper clamp: the engine handles the end of the song.
    void seekToFrame(uint64_t frame);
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
    static float clampedSpeed(float percent);
    static float clampedPitch(float cents);
    float playbackSpeedPct() const;          // the rate parameter x 100
    void setPlaybackSpeedPct(float percent); // not clamped: the commands clamp
    // Announces the speed the engine plays at (speedChanged), for a rate set on the audio
    // thread (the speed trainer steps it at the loop's wraps).
    void showEngineSpeed() { emit speedChanged(playbackSpeedPct()); }
    float playbackPitch() const;             // the pitch parameter truncated to whole cents
    void setPlaybackPitch(float cents);
    // One step down, back to normal or one step up, kept inside the range (the step commands).
    void stepSpeed(QV_SteppedValue::Step step);
    void stepPitch(QV_SteppedValue::Step step);
    bool loopStartIsSet() const { return _loopStartIsSet; }
    void setLoopStartIsSet(bool isSet);
    LoopState loopState() const { return _loopState; }
    // The loop command: marks A at the position, then B (a loop too short to wrap is refused and
    // A stays marked), then clears the loop.
    void advanceLoop();
    // The loop's separate commands. Marking A (at the heard frame) begins a new loop: one that
    // plays stops and A alone is marked. Marking B needs A marked and a playable loop (B far
    // enough after A), else nothing changes; it then loops at once. Clearing ends the loop and
    // forgets A. Going back to A keeps the loop and lands its lead-in before A while it loops.
    void markLoopStart();
    void markLoopEnd();
    void clearLoop();
    void goBackToLoopStart();
    // Sets A and B and loops between them at once, as marking B does (the loop state is then
    // Looping); for loops set other than by the loop command.
    void setLoop(uint64_t startFrame, uint64_t endFrame);
    // Where an edge marked at the heard frame goes: the practice side moves it onto a beat or
    // onset close by, unless Shift came with the command (QV_MarkSnapping). None: edges stay
    // where they are heard. A B that a beat would pull too close to A to loop stays where heard.
    using LoopEdgePlacer = std::function<uint64_t(uint64_t frame)>;
    void setLoopEdgePlacer(LoopEdgePlacer placer) { _loopEdgePlacer = std::move(placer); }

    // --- the clock ---
    // One look at the engine, as the clock takes it every quarter second while a song plays:
    // announces a song played to its end and a loop's jump back.
    void clockTick();

signals:
    // The song the transport shows has changed: a load succeeded or the player was emptied.
    void shownTrackChanged();
    // The current track has changed (after every load, failed or not, and emptyPlayer).
    void currentTrackChanged();
    void playingChanged(bool playing);
    // The play/pause command came while no song is loaded: the track list starts one.
    void playPressedOnEmpty();
    void speedChanged(float percent);
    void pitchChanged(float cents);
    void volumeChanged(float volume);
    void loopChanged();
    void settingsMarkChanged();
    // The play position jumped: a seek, a loop going back to its start, a new song.
    void positionJumped();
    // The engine has played the song to its end and stopped the output (seen by the clock).
    void trackEnded();
    // The sound server went away (true) or answers again (false).
    void soundServerWaitingChanged(bool waiting);
    // Any of the above, or another change of what the transport shows, made on the main thread.
    void transportStateChanged();
    // The song loaded last has finished decoding (its length and loadSkippedDamage() are final).
    void songDecoded();
    // The sample store is about to change (a load or emptying the player): whoever reads the
    // samples on other threads stops now, before this returns.
    void songWillChange();

private:
    void makeActions();
    void watchDecode();
    void followSoundServer(bool waiting);
    QV_Status decodeCurrentTrack();
    void showLoadedTrack(bool startPlaying);
    void resetLoop();
    void applySpeedPitch(QV_SpeedPitch values);
    QV_SpeedPitch storedSettingsOfCurrentTrack() const;
    void setLoadedActionsEnabled(bool enabled);
    void showPlaying(bool playing);
    void setLoopState(LoopState state);
    void followClock();
    uint64_t markedLoopEdge(uint64_t heardFrame) const;

    QV_Status _buildStatus = 0;
    QString _settingsMarkName = QStringLiteral("SettingsButtonOff");
    QV_SettingsController* _settings = nullptr;
    QV_ActionCatalogue* _actions = nullptr;
    QV_Track _currentTrack;
    QV_Track _shownTrack;
    bool _playing = false;
    bool _loopStartIsSet = false;
    LoopState _loopState = LoopState::Off;
    QTimer* _decodeWatch = nullptr;
    QTimer _clock;
    bool _clockSawStopped = false;
    uint64_t _clockFrame = 0;
    LoopEdgePlacer _loopEdgePlacer;
};
