#pragma once
// The count-in: when the player starts playing, a number of clicks at the song's tempo at the
// current speed, then the song on the beat after the last click; if chosen, also before each
// repeat of the loop (at the speed of that repeat). The tempo is the one the user tapped, else
// the analysed one; a song without either gets no count-in. The clicks are the engine's practice
// stage's (after the time-pitch unit, at a volume of their own). Settings are kept in
// Routines.conf.
//
// Main thread only.
#include "practice/QV_RoutineSettings.h"
#include "practice/QV_TapTempo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QV_AudioController;
class QV_PracticeController;

class QV_CountIn : public QObject {
    Q_OBJECT
public:
    QV_CountIn(QV_AudioController* audio, QV_PracticeController* practice, QObject* parent = nullptr);

    QV_CountInSettings settings() const { return _settings; }
    // Kept in range, stored and handed to the engine.
    void setSettings(const QV_CountInSettings& settings);
    bool isOn() const { return _settings.on; }
    void setOn(bool on);

    // A tap of the beat as heard at `ms` (a steady clock): from two taps on, their tempo (as
    // heard, at the current speed) becomes the count-in's.
    void tap(double ms);
    // Back to the analysed tempo.
    void useSongTempo();
    // The song's tempo at 100 % the count-in goes by; none without a tapped or analysed one.
    std::optional<double> songBeatsPerMinute() const;
    // "Count-in at 69 BPM (tapped)", "Count-in at 92 BPM", "No tempo to count in at".
    QString tempoText() const;

signals:
    void changed();

private:
    void countInBeforePlaying(bool playing);
    void applyToEngine();

    QPointer<QV_AudioController> _audio;
    QPointer<QV_PracticeController> _practice;
    QV_CountInSettings _settings;
    QV_TapTempo _taps;
};
