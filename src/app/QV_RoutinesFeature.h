#pragma once
// The practice routines in the program: the speed trainer and the count-in for the song that
// plays, and their panel under the transport area (QV_RoutinesPanel), whose commands join the
// playback core's catalogue and so the Controls menu, the shortcuts and the MIDI mappings.
// View ▸ Show Practice Routines hides and shows the panel (shown at first; the choice is kept in
// Routines.conf); the commands' keys work either way.
#include <QObject>

class QAction;
class QMenu;
class QV_AudioController;
class QV_CountIn;
class QV_MainWindow;
class QV_PracticeController;
class QV_RoutinesPanel;
class QV_SpeedTrainer;

class QV_RoutinesFeature : public QObject {
    Q_OBJECT
public:
    QV_RoutinesFeature(QV_AudioController* audio, QV_PracticeController* practice, QV_MainWindow* window,
                       QObject* parent = nullptr);

    QV_SpeedTrainer* trainer() const { return _trainer; }
    QV_CountIn* countIn() const { return _countIn; }
    QV_RoutinesPanel* panel() const { return _panel; }
    QAction* showAction() const { return _show; }
    void addTo(QMenu* viewMenu);

private:
    QV_SpeedTrainer* _trainer = nullptr;
    QV_CountIn* _countIn = nullptr;
    QV_RoutinesPanel* _panel = nullptr; // the main window's
    QAction* _show = nullptr;
};
