#pragma once
// The keys every practice command has until the user changes them, by action name: I and O mark
// the loop's ends (in and out), the loop editor's brackets, comma and period nudge them, digits
// recall saved loops, Ctrl and Alt with minus, equals and zero step and reset speed and pitch.
// The window's own keys (Space, the arrows, the media keys) stay as they are.
// Names of commands another part of the program has not registered yet simply wait: a key
// reaches an action once an action of that name is in the catalogue.
#include <QKeySequence>
#include <QString>

#include <span>

struct QV_DefaultShortcut {
    const char* actionName;
    QKeySequence key;
};

std::span<const QV_DefaultShortcut> qvDefaultShortcuts();
// The default key of the action of that name; empty when it has none.
QKeySequence qvDefaultShortcutFor(const QString& actionName);
