#pragma once
// The keyboard shortcuts of the catalogue's actions: each action's default key (see
// QV_DefaultShortcuts) unless the user gave it another, stored in the controls file's
// "Shortcuts" group by action name in Qt's portable text ("Ctrl+S"; empty for no key). A stored
// entry that does not read as a key, or that takes a key an action before it already has, falls
// back to that action's default. Two actions never share a key: a change that would is refused
// and says which action has it. Actions added to the catalogue later get their key as they come.
// Each action's tooltip names its key, and menus show it beside the command. A command that takes
// Shift (QV_ActionCatalogue::setTakesShift) answers its key with Shift too, unless another
// action or the window has that key.
#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QAction;
class QV_ActionCatalogue;

class QV_Shortcuts : public QObject {
    Q_OBJECT
public:
    explicit QV_Shortcuts(QV_ActionCatalogue* catalogue, QObject* parent = nullptr);

    QV_ActionCatalogue* catalogue() const { return _catalogue; }
    QKeySequence shortcutFor(const QString& actionName) const;
    QKeySequence defaultFor(const QString& actionName) const;

    // Keys the window gives to things outside the catalogue (menu items, the loop editor's own
    // keys), each with what it does: a catalogue action may not take one of them either.
    using ForeignKeys = std::function<QList<std::pair<QKeySequence, QString>>()>;
    void setForeignKeys(ForeignKeys keys) { _foreignKeys = std::move(keys); }

    // The action (other than actionName) that already has key, or the text of what outside the
    // catalogue has it; empty when nothing does.
    QString actionWithKey(const QKeySequence& key, const QString& exceptActionName = {}) const;
    // Gives the action the key (an empty key takes its key away) and stores it. Refused, with
    // false and the other action's name in conflictingAction, when another action has the key.
    bool setShortcut(const QString& actionName, const QKeySequence& key, QString* conflictingAction = nullptr);
    void resetToDefaults();

    // Reads the stored shortcuts and applies them (and the defaults) to every action.
    void loadStored();

    // The tooltip an action shows: its text and, when it has one, its key.
    static QString toolTipFor(const QAction* action);

signals:
    void shortcutsChanged();

private:
    void adopt(QAction* action);
    void apply(const QString& actionName);
    void applyShiftKeys();
    void store() const;

    QV_ActionCatalogue* _catalogue;
    ForeignKeys _foreignKeys;
    QMap<QString, QKeySequence> _chosen; // by action name; only those the user changed
};
