#include "practice/QV_MarkSnapping.h"

#include "audio/QV_AudioController.h"
#include "practice/QV_PracticeController.h"

#include <QAction>
#include <QGuiApplication>
#include <QShortcutEvent>
#include <QScopedValueRollback>

namespace {
// The commands that mark A or B where the user hears.
constexpr const char* kMarkingCommands[] = {QVActionName::loop, QVActionName::setLoopStart, QVActionName::setLoopEnd};
} // namespace

QV_MarkSnapping::QV_MarkSnapping(QV_PracticeController* practice)
    : QObject(practice), _practice(practice), _audio(practice->audio())
{
    if (!_audio)
        return;
    for (const char* name : kMarkingCommands)
        if (QAction* action = _audio->action(name)) {
            QV_ActionCatalogue::setTakesShift(action);
            action->installEventFilter(this);
        }
    _audio->setLoopEdgePlacer([self = QPointer(this)](uint64_t heardFrame) { return self ? self->placed(heardFrame) : heardFrame; });
}

QV_MarkSnapping::~QV_MarkSnapping()
{
    if (_audio)
        _audio->setLoopEdgePlacer({});
}

uint64_t QV_MarkSnapping::placed(uint64_t heardFrame) const
{
    return keepsWhereHeard() ? heardFrame : _practice->snappedToBeatOrOnset(heardFrame);
}

bool QV_MarkSnapping::keepsWhereHeard() const
{
    if (_keyWithShift)
        return *_keyWithShift;
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// A command's key reaches its action as a shortcut event that names the key: the action runs
// inside it, with the key known for as long as it runs.
bool QV_MarkSnapping::eventFilter(QObject* watched, QEvent* event)
{
    auto* action = qobject_cast<QAction*>(watched);
    if (!action || event->type() != QEvent::Shortcut)
        return false;
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    const QScopedValueRollback keyWithShift(_keyWithShift, std::optional<bool>(key != action->shortcut()));
    static_cast<QObject*>(action)->event(event);
    return true;
}
