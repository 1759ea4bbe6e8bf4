/*
 * Keeps the actions in one list and finds them by comparing object names along it. add() gives an
 * action its name and default key and lists it before emitting actionAdded, so a slot can already
 * look it up. setTakesShift() works from the key held when it is called, so it comes after add().
 */
#include "audio/QV_ActionCatalogue.h"

#include "audio/QV_DefaultShortcuts.h"

#include <QAction>
#include <QVariant>

#include <algorithm>

namespace {
const char* const kTakesShiftProperty = "qvTakesShift";
} // namespace

QV_ActionCatalogue::QV_ActionCatalogue(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("actionCatalogue"));
}

QV_ActionCatalogue::~QV_ActionCatalogue() = default;

QAction* QV_ActionCatalogue::add(const char* name, const QString& text)
{
    const QString objectName = QString::fromLatin1(name);
    if (QAction* existing = action(objectName))
        return existing;
    auto* made = new QAction(text, this);
    made->setObjectName(objectName);
    // Its default key; the user's own choice, where there is one, replaces it as it is added.
    made->setShortcut(qvDefaultShortcutFor(objectName));
    _actions.append(made);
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

void QV_ActionCatalogue::setTakesShift(QAction* action)
{
    action->setProperty(kTakesShiftProperty, true);
    // The plain key goes first, because shortcut() returns the first of the list.
    QList<QKeySequence> keys{action->shortcut()};
    const QKeySequence shifted = withShift(action->shortcut());
    // An action with another parent, or none, gets its Shift key without a check for conflicts.
    const auto* catalogue = qobject_cast<const QV_ActionCatalogue*>(action->parent());
    const bool taken = catalogue && std::any_of(catalogue->_actions.begin(), catalogue->_actions.end(),
                                                [&](const QAction* other) { return other->shortcuts().contains(shifted); });
    if (!shifted.isEmpty() && !taken)
        keys << shifted;
    action->setShortcuts(keys);
}

bool QV_ActionCatalogue::takesShift(const QAction* action)
{
    return action->property(kTakesShiftProperty).toBool();
}

QKeySequence QV_ActionCatalogue::withShift(const QKeySequence& key)
{
    // Key zero is read only once the count is known to be one; an empty key or a multi-chord
    // sequence gives an empty result.
    if (key.count() != 1 || key[0].keyboardModifiers() & Qt::ShiftModifier)
        return {};
    // Ctrl+L becomes Ctrl+Shift+L.
    return QKeySequence(key[0].keyboardModifiers() | Qt::ShiftModifier | key[0].key());
}
