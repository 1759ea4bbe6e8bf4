#pragma once
// The practice loops in the program: the practice controller for the song that plays, the loop
// editor panel under the transport area, the part-heard switch and the "Loop These Bars"
// commands, the position bar's waveform, and the View menu's
// "Show Loop Editor" (Ctrl+L), whose choice is remembered. Its files (Loops.plist,
// SongIdentities.plist) are read at start and written at quit. All of its wiring is here.
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QV_AudioController;
class QV_LoopEditorPanel;
class QV_MainWindow;
class QV_NavigationView;
class QV_PracticeController;
class QV_SettingsController;

inline constexpr const char* QVShowLoopEditorKey = "showLoopEditor";

class QV_LoopEditorFeature : public QObject {
    Q_OBJECT
public:
    QV_LoopEditorFeature(QV_AudioController* audio, QV_SettingsController* settings, QV_MainWindow* window,
                         QV_NavigationView* positionBar, QObject* parent = nullptr);

    void addTo(QMenu* viewMenu);
    // Writes the files (at quit).
    void appWillTerminate();

    QV_PracticeController* practice() const { return _practice; }
    QV_LoopEditorPanel* panel() const { return _panel; }
    QAction* showAction() const { return _show; }

private:
    void applyShown(bool shown);

    QV_PracticeController* _practice = nullptr;
    QV_LoopEditorPanel* _panel = nullptr; // the main window's
    QAction* _show = nullptr;
};
