#pragma once
// The program's hands-free controls in one place, for the main window: every MIDI input, the
// MIDI mappings (with the speed and the volume as controls a controller turns through their
// range), the keyboard shortcuts of every action of the playback core's catalogue, the guard that
// keeps those keys out of text fields, and the command that opens the Keyboard Shortcuts window.
// Actions registered in the catalogue later join the window, its shortcuts and the mappings.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class QV_ActionCatalogue;
class QV_AudioController;
class QV_MidiInputs;
class QV_MidiMapper;
class QV_Shortcuts;
class QV_ShortcutsDialog;
class QV_TypingGuard;

class QV_HandsFree : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSpeedTarget = "speed";
    static constexpr const char* kVolumeTarget = "volume";

    QV_HandsFree(QV_AudioController* audio, QWidget* window, QObject* parent = nullptr);
    ~QV_HandsFree() override;

    QAction* showShortcutsAction() const { return _showShortcuts; }
    QV_Shortcuts* shortcuts() const { return _shortcuts; }
    QV_MidiMapper* midi() const { return _midi; }
    QV_MidiInputs* inputs() const { return _inputs; }
    // The window once it has been opened; nullptr before.
    QV_ShortcutsDialog* shortcutsDialog() const;

    void showShortcutsDialog();

private:
    void addContinuousTargets();
    QList<std::pair<QKeySequence, QString>> keysOutsideCatalogue(const QV_ActionCatalogue* catalogue) const;

    QPointer<QV_AudioController> _audio;
    QPointer<QWidget> _window;
    QV_MidiInputs* _inputs = nullptr;
    QV_MidiMapper* _midi = nullptr;
    QV_Shortcuts* _shortcuts = nullptr;
    QV_TypingGuard* _guard = nullptr;
    QAction* _showShortcuts = nullptr;
    QPointer<QV_ShortcutsDialog> _dialog;
};
