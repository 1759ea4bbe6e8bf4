#pragma once
// The practice routines under the transport area, in two lines.
//
// The speed trainer: its on/off command (Ctrl+T), the plan (from a start speed, by a step, a
// number of repeats per step, to a target, then hold or start again), Resume for a trainer the
// user paused by changing the speed, and where it stands ("78 % → 90 %, step 3 of 5").
// The count-in: its on/off command (Ctrl+K), the number of clicks, their volume, whether it also
// comes before each repeat of the loop, Tap (the tempo of the taps' spacing, T) and Song Tempo
// (back to the analysed one), and the tempo it counts in at. Beside it, Tune to A440: the pitch
// that cancels the song's tuning offset (enabled once the analysis found one).
//
// The commands are the playback core's catalogue's (toggleTrainer, toggleCountIn, tapTempo,
// tuneToA440), so their keys can be changed and mapped to MIDI and the Controls menu lists them.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QV_CountIn;
class QV_PracticeController;
class QV_SpeedTrainer;

namespace QVRoutineAction {
inline constexpr const char* toggleTrainer = "toggleTrainer";
inline constexpr const char* toggleCountIn = "toggleCountIn";
inline constexpr const char* tapTempo = "tapTempo";
inline constexpr const char* tuneToA440 = "tuneToA440";
} // namespace QVRoutineAction

class QV_RoutinesPanel : public QWidget {
    Q_OBJECT
public:
    QV_RoutinesPanel(QV_SpeedTrainer* trainer, QV_CountIn* countIn, QV_PracticeController* practice,
                     QWidget* parent = nullptr);

    QAction* action(const char* name) const;
    QDoubleSpinBox* startBox() const { return _start; }
    QDoubleSpinBox* stepBox() const { return _step; }
    QSpinBox* repeatsBox() const { return _repeats; }
    QDoubleSpinBox* targetBox() const { return _target; }
    QComboBox* atTargetBox() const { return _atTarget; }
    QPushButton* resumeButton() const { return _resume; }
    QLabel* trainerStatus() const { return _trainerStatus; }
    QSpinBox* clicksBox() const { return _clicks; }
    QSlider* clickVolumeSlider() const { return _volume; }
    QCheckBox* eachRepeatBox() const { return _eachRepeat; }
    QLabel* countInTempo() const { return _countInTempo; }

private:
    QAction* command(const char* name, const QString& text, bool checkable);
    QWidget* buildTrainerLine();
    QWidget* buildCountInLine();
    void applyPlan();
    void applyCountIn();
    void toggleTrainer(bool on);
    void tuneToA440();
    void showTrainer();
    void showCountIn();
    void showTuning();

    QPointer<QV_SpeedTrainer> _trainer;
    QPointer<QV_CountIn> _countIn;
    QPointer<QV_PracticeController> _practice;
    QElapsedTimer _tapClock;
    QDoubleSpinBox* _start = nullptr;
    QDoubleSpinBox* _step = nullptr;
    QSpinBox* _repeats = nullptr;
    QDoubleSpinBox* _target = nullptr;
    QComboBox* _atTarget = nullptr;
    QPushButton* _resume = nullptr;
    QLabel* _trainerStatus = nullptr;
    QSpinBox* _clicks = nullptr;
    QSlider* _volume = nullptr;
    QCheckBox* _eachRepeat = nullptr;
    QLabel* _countInTempo = nullptr;
    bool _showing = false;
    bool _noLoopHint = false;
};
