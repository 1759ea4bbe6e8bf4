/*
 * Works out each action's key from two layers, the user's choices in _chosen and the built-in
 * defaults, and puts the result on the QAction with its tooltip. Changes go to _chosen first and
 * reach the actions through apply. Conflicts are looked up in the resolved keys and not in what
 * the QActions hold at the moment, so _chosen must be complete before apply runs. setShortcut and
 * resetToDefaults then write _chosen to the controls file.
 */
#include "controls/QV_Shortcuts.h"

#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_DefaultShortcuts.h"
#include "platform/defaults/QV_ControlsFile.h"

#include <QAction>
#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("Shortcuts");

// A stored entry: empty is "no key"; anything else must read back as the same key, or it is broken.
std::optional<QKeySequence> readKey(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QKeySequence();
    const QKeySequence key = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Written back out, the key must match the text. Case is ignored, so a hand-edited "ctrl+s"
    // still counts as "Ctrl+S".
    if (key.isEmpty() || key.toString(QKeySequence::PortableText).compare(text.trimmed(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return key;
}

// Only the first chord of what a key editor recorded: shortcuts here are single keys.
QKeySequence firstChord(const QKeySequence& key)
{
    // "Ctrl+K, Ctrl+C" becomes just Ctrl+K.
    return key.isEmpty() ? QKeySequence() : QKeySequence(key[0]);
}

} // namespace

QV_Shortcuts::QV_Shortcuts(QV_ActionCatalogue* catalogue, QObject* parent) : QObject(parent), _catalogue(catalogue)
{
    // These actions get their defaults here; stored choices come in only with loadStored.
    for (QAction* action : _catalogue->actions())
        adopt(action);
    connect(_catalogue, &QV_ActionCatalogue::actionAdded, this, &QV_Shortcuts::adopt);
}

void QV_Shortcuts::adopt(QAction* action)
{
    action->setShortcutContext(Qt::WindowShortcut);
    // setToolTip emits changed again, so the comparison is what ends the recursion.
    connect(action, &QAction::changed, this, [action] {
        const QString tip = toolTipFor(action);
        if (action->toolTip() != tip)
            action->setToolTip(tip);
    });
    apply(action->objectName());
    // The new action may own a key that another command has been answering with Shift, so those
    // commands are worked out again.
    applyShiftKeys();
}

QKeySequence QV_Shortcuts::defaultFor(const QString& actionName) const
{
    return qvDefaultShortcutFor(actionName);
}

QKeySequence QV_Shortcuts::shortcutFor(const QString& actionName) const
{
    // An entry holding an empty key is still found here, so "no key" wins over the default.
    const auto chosen = _chosen.constFind(actionName);
    return chosen != _chosen.constEnd() ? *chosen : defaultFor(actionName);
}

QString QV_Shortcuts::actionWithKey(const QKeySequence& key, const QString& exceptActionName) const
{
    // Having no key is never a conflict; several actions may be without one.
    if (key.isEmpty())
        return {};
    for (QAction* action : _catalogue->actions())
        if (action->objectName() != exceptActionName && shortcutFor(action->objectName()) == key)
            return action->objectName();
    if (_foreignKeys)
        for (const auto& [foreignKey, what] : _foreignKeys())
            if (foreignKey == key)
                return what;
    return {};
}

bool QV_Shortcuts::setShortcut(const QString& actionName, const QKeySequence& key, QString* conflictingAction)
{
    // Cut down before the check, so the key that is compared is the key that is stored.
    const QKeySequence single = firstChord(key);
    const QString other = actionWithKey(single, actionName);
    if (conflictingAction)
        *conflictingAction = other;
    if (!other.isEmpty())
        return false;
    // Choosing the default again drops the entry, which keeps _chosen to real differences.
    if (single == defaultFor(actionName))
        _chosen.remove(actionName);
    else
        _chosen.insert(actionName, single);
    apply(actionName);
    applyShiftKeys(); // the key may be one a command had with Shift
    store();
    emit shortcutsChanged();
    return true;
}

void QV_Shortcuts::resetToDefaults()
{
    _chosen.clear();
    for (QAction* action : _catalogue->actions())
        apply(action->objectName());
    store();
    emit shortcutsChanged();
}

void QV_Shortcuts::loadStored()
{
    _chosen.clear();
    const auto settings = qvOpenControlsFile();
    settings->beginGroup(kGroup);
    for (QAction* action : _catalogue->actions()) {
        const QString name = action->objectName();
        // No entry means the default, while an entry with empty text means the user took the key
        // away.
        if (!settings->contains(name))
            continue;
        const auto key = readKey(settings->value(name).toString());
        // A broken entry, or one whose key an action before it has, keeps the default.
        if (key && actionWithKey(*key, name).isEmpty())
            _chosen.insert(name, *key);
    }
    settings->endGroup();
    // A second pass, because apply compares an action with the choices of all the others.
    for (QAction* action : _catalogue->actions())
        apply(action->objectName());
    emit shortcutsChanged();
}

void QV_Shortcuts::apply(const QString& actionName)
{
    QAction* action = _catalogue->action(actionName);
    if (!action)
        return;
    QKeySequence key = shortcutFor(actionName);
    // A default that a user's own choice for another action took is left off.
    if (!_chosen.contains(actionName) && !actionWithKey(key, actionName).isEmpty())
        key = QKeySequence();
    // The plain key stays first: QAction::shortcut() returns the first one, and the tooltip shows
    // that.
    QList<QKeySequence> keys{key};
    const QKeySequence shifted = QV_ActionCatalogue::withShift(key);
    if (QV_ActionCatalogue::takesShift(action) && !shifted.isEmpty() && actionWithKey(shifted, actionName).isEmpty())
        keys << shifted;
    action->setShortcuts(keys);
    action->setToolTip(toolTipFor(action));
}

void QV_Shortcuts::applyShiftKeys()
{
    for (QAction* action : _catalogue->actions())
        if (QV_ActionCatalogue::takesShift(action))
            apply(action->objectName());
}

void QV_Shortcuts::store() const
{
    const auto settings = qvOpenControlsFile();
    settings->beginGroup(kGroup);
    // An empty name removes everything in the open group, so choices that were dropped do not
    // survive in the file.
    settings->remove(QString());
    for (auto it = _chosen.constBegin(); it != _chosen.constEnd(); ++it)
        settings->setValue(it.key(), it.value().toString(QKeySequence::PortableText));
    settings->endGroup();
    settings->sync();
}

QString QV_Shortcuts::toolTipFor(const QAction* action)
{
    QString text = action->text();
    // "&Open…" with Ctrl+O ends up as "Open (Ctrl+O)" where native text is written that way.
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QStringLiteral("…")))
        text.chop(1);
    if (action->shortcut().isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text, action->shortcut().toString(QKeySequence::NativeText));
}
