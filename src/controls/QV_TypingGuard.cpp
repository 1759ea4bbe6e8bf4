#include "controls/QV_TypingGuard.h"

#include "audio/QV_ActionCatalogue.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

QV_TypingGuard::QV_TypingGuard(QV_ActionCatalogue* catalogue, QObject* parent)
    : QObject(parent), _catalogue(catalogue)
{
    qApp->installEventFilter(this);
}

QV_TypingGuard::~QV_TypingGuard()
{
    qApp->removeEventFilter(this);
}

bool QV_TypingGuard::isTextField(const QObject* object)
{
    if (qobject_cast<const QLineEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
        || qobject_cast<const QKeySequenceEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object))
        return true;
    const auto* text = qobject_cast<const QTextEdit*>(object);
    return text && !text->isReadOnly();
}

// Qt asks the focused widget whether it wants a key before it runs a shortcut for it: a text
// field that says yes gets the key as an ordinary key press.
bool QV_TypingGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !isTextField(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : _catalogue->actions()) {
        if (action->shortcuts().contains(pressed)) {
            key->accept();
            return true;
        }
    }
    return false;
}
