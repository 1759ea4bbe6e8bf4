#pragma once
// The speed trainer for the loop that plays: it sets the plan's start speed, then the audio
// thread raises the speed at the loop's wraps (QV_TrainerSchedule on the engine's wrap hook)
// until the target, where it holds or starts again. Here, on the main thread, the trainer follows
// the player (a few times a second it shows the step the audio thread has reached, as the
// transport's speed and its own status): stopping pauses it and playing again resumes it; changing the speed by hand pauses
// it until resume(); clearing the loop or changing the song turns it off. The plan is kept in
// Routines.conf.
//
// Main thread only.
#include "audio/engine/practice/QV_SpeedTrainerPlan.h"
#include "audio/engine/practice/QV_TrainerSchedule.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QV_AudioController;

class QV_SpeedTrainer : public QObject {
    Q_OBJECT
public:
    enum class State { Off, Running, Paused };

    explicit QV_SpeedTrainer(QV_AudioController* audio, QObject* parent = nullptr);
    ~QV_SpeedTrainer() override;

    QV_SpeedTrainerPlan plan() const { return _plan; }
    // Keeps the plan in the player's speed range and stores it; a running trainer starts over
    // with it.
    void setPlan(const QV_SpeedTrainerPlan& plan);

    // Starts from the plan's start speed at once. Refused (false) unless a loop plays.
    bool start();
    void stop();
    // Goes on from the step it had reached, at that step's speed.
    void resume();

    State state() const { return _state; }
    // The step the loop plays at now (0 = the start) and its speed.
    int step() const;
    double stepPercent() const { return _plan.percentOfStep(step()); }
    // "78 % → 90 %, step 3 of 5"; "Paused: …" while paused; empty while off.
    QString statusText() const;

signals:
    void stateChanged(State state);
    // The step or the state changed: the status text says something new.
    void progressChanged();

private:
    void setState(State state);
    void pause(bool byStop);
    void followPlaying(bool playing);
    void followSpeed(float percent);
    void followLoop();
    void catchUp();
    void setSpeedOwn(double percent);
    uint64_t wraps() const;

    QPointer<QV_AudioController> _audio;
    QV_TrainerSchedule _schedule;
    QTimer _watch; // while it runs: the steps the audio thread makes, shown
    QV_SpeedTrainerPlan _plan;
    State _state = State::Off;
    bool _pausedByStop = false;
    bool _settingOwnSpeed = false;
    int _shownStep = -1;
};
