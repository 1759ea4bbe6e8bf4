/*
 * Builds and looks up the named QActions, keeping names unique because add() searches with
 * action() before it makes anything.
 */
#include "audio/QV_ActionCatalogue.h"

#include "audio/QV_DefaultShortcuts.h"

#include <QAction>

QV_ActionCatalogue::QV_ActionCatalogue(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("actionCatalogue"));
}

QV_ActionCatalogue::~QV_ActionCatalogue() = default;

QAction* QV_ActionCatalogue::add(const char* name, const QString& text)
{
    const QString objectName = QString::fromLatin1(name);
    // On a repeated name the new text is dropped and actionAdded is not emitted again.
    if (QAction* existing = action(objectName))
        return existing;
    auto* made = new QAction(text, this);
    made->setObjectName(objectName);
    // Its default key; the user's own choice, where there is one, replaces it as it is added.
    made->setShortcut(qvDefaultShortcutFor(objectName));
    _actions.append(made);
    // Emitted last, so a directly connected slot already finds the action named, given its default
    // key and listed.
    emit actionAdded(made);
    return made;
}

QAction* QV_ActionCatalogue::action(const QString& name) const
{
    for (QAction* each : _actions)
        if (each->objectName() == name)
            return each;
    return nullptr;
}
