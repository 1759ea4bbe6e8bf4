#pragma once
// Every command a user can give the player, each one QAction made once and found by a stable
// name (its object name). The buttons, the keys, the menus, the tray, the media keys and the
// media-player service all trigger these same actions, so a command behaves the same whichever
// way it comes; a shortcuts editor or a MIDI mapper lists them with actions().
//
// Adding a command: give it a name below, add() it where its behaviour lives, and connect its
// triggered signal there. The catalogue holds no behaviour of its own.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;

// The stable names of the commands (also each action's objectName).
namespace QVActionName {
inline constexpr const char* playPause = "playPause";       // checkable: checked is playing
inline constexpr const char* nextSong = "nextSong";
inline constexpr const char* previousSong = "previousSong"; // the previous song, or the start of this one
inline constexpr const char* loop = "loop";                 // marks A, then B, then clears the loop
inline constexpr const char* setLoopStart = "setLoopStart"; // marks A where the user hears now
inline constexpr const char* setLoopEnd = "setLoopEnd";     // marks B there and starts the loop
inline constexpr const char* clearLoop = "clearLoop";
inline constexpr const char* backToLoopStart = "backToLoopStart"; // to A (less the lead-in), loop kept
inline constexpr const char* speedDown = "speedDown";
inline constexpr const char* speedReset = "speedReset";
inline constexpr const char* speedUp = "speedUp";
inline constexpr const char* pitchDown = "pitchDown";
inline constexpr const char* pitchReset = "pitchReset";
inline constexpr const char* pitchUp = "pitchUp";
inline constexpr const char* saveSettings = "saveSettings";
inline constexpr const char* removeSettings = "removeSettings";
inline constexpr const char* exportLoop = "exportLoop";     // renders the loop as heard into a file
inline constexpr const char* exportSong = "exportSong";     // renders the song as heard into a file
} // namespace QVActionName

class QV_ActionCatalogue : public QObject {
    Q_OBJECT
public:
    explicit QV_ActionCatalogue(QObject* parent = nullptr);
    ~QV_ActionCatalogue() override;

    // Makes the action named `name` (owned by the catalogue) with the text menus show and its
    // default key (QV_DefaultShortcuts). A name already in the catalogue gives back its action as
    // it is.
    QAction* add(const char* name, const QString& text);
    // The action of that name; nullptr when there is none.
    QAction* action(const QString& name) const;
    // Every action, in the order they were added.
    QList<QAction*> actions() const { return _actions; }

    // For a command where Shift means "the same, exactly" (a loop mark that stays where it was
    // heard instead of landing on a beat): it answers its key with Shift added too. That second
    // key stays off while another action has it, and a key that has Shift already gets none.
    static void setTakesShift(QAction* action);
    static bool takesShift(const QAction* action);
    // `key` with Shift added; empty for no key or a key that has Shift.
    static QKeySequence withShift(const QKeySequence& key);

signals:
    void actionAdded(QAction* action);

private:
    QList<QAction*> _actions;
};
