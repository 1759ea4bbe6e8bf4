/*
 * Wires the action catalogue to the keyboard and to MIDI for one window. The constructor adds the
 * actions to the window, then builds the shortcuts, the typing guard, the MIDI inputs and the
 * mapper, and loads what was stored for keys and mappings. MIDI controls reach the audio
 * controller through the two callbacks made in addContinuousTargets. The dialog is created the
 * first time it is asked for and works on the same shortcut, mapper and input objects.
 */
#include "controls/QV_HandsFree.h"

#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_AudioController.h"
#include "controls/QV_Shortcuts.h"
#include "controls/QV_ShortcutsDialog.h"
#include "controls/QV_TypingGuard.h"
#include "midi/QV_MidiInputs.h"
#include "midi/QV_MidiMapper.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

#include <cmath>

QV_HandsFree::QV_HandsFree(QV_AudioController* audio, QWidget* window, QObject* parent)
    : QObject(parent), _audio(audio), _window(window)
{
    QV_ActionCatalogue* catalogue = audio->actions();
    // The window carries every action, so each key works wherever the focus is in it.
    window->addActions(catalogue->actions());
    connect(catalogue, &QV_ActionCatalogue::actionAdded, window, [window](QAction* action) { window->addAction(action); });

    _shortcuts = new QV_Shortcuts(catalogue, this);
    // Set before loadStored, so that a stored key already used by a menu item or panel of the
    // window is turned down while loading.
    _shortcuts->setForeignKeys([this, catalogue] { return keysOutsideCatalogue(catalogue); });
    _shortcuts->loadStored();
    _guard = new QV_TypingGuard(catalogue, this);

    _inputs = new QV_MidiInputs(this);
    _midi = new QV_MidiMapper(_inputs, [catalogue] { return catalogue->actions(); }, this);
    addContinuousTargets();
    _midi->loadStoredMappings();

    _showShortcuts = new QAction(tr("Keyboard Shortcuts…"), this);
    _showShortcuts->setObjectName(QStringLiteral("showKeyboardShortcuts"));
    connect(_showShortcuts, &QAction::triggered, this, &QV_HandsFree::showShortcutsDialog);
}

QV_HandsFree::~QV_HandsFree()
{
    // The dialog is a child of the window, not of this object. If the window went first, the
    // QPointer is null and the delete does nothing.
    delete _dialog;
}

// The window's other keys: its menu items' and the shortcuts its panels make for themselves.
QList<std::pair<QKeySequence, QString>> QV_HandsFree::keysOutsideCatalogue(const QV_ActionCatalogue* catalogue) const
{
    QList<std::pair<QKeySequence, QString>> keys;
    if (!_window)
        return keys;
    const QList<QAction*> own = catalogue->actions();
    // The search goes through all levels of children. Catalogue actions are left out, or each
    // would clash with itself as a foreign key.
    for (const QAction* action : _window->findChildren<QAction*>())
        if (!own.contains(action) && !action->shortcut().isEmpty())
            keys.append({action->shortcut(), action->text().remove(QLatin1Char('&'))});
    for (const QShortcut* shortcut : _window->findChildren<QShortcut*>())
        if (!shortcut->key().isEmpty())
            keys.append({shortcut->key(), shortcut->whatsThis().isEmpty() ? tr("another command of the window") : shortcut->whatsThis()});
    return keys;
}

void QV_HandsFree::addContinuousTargets()
{
    _midi->addContinuousTarget(QString::fromLatin1(kSpeedTarget), tr("Speed"), [this](double fraction) {
        if (!_audio)
            return;
        const float range = QV_AudioController::kSpeedMaximum - QV_AudioController::kSpeedMinimum;
        // Fraction 0 gives the minimum speed and 1 the maximum; what lies between is rounded to a
        // whole percent.
        _audio->setPlaybackSpeedPct(std::round(QV_AudioController::kSpeedMinimum + float(fraction) * range));
    });
    _midi->addContinuousTarget(QString::fromLatin1(kVolumeTarget), tr("Volume"), [this](double fraction) {
        if (_audio)
            _audio->setOutputVolume(float(fraction));
    });
}

QV_ShortcutsDialog* QV_HandsFree::shortcutsDialog() const
{
    return _dialog;
}

void QV_HandsFree::showShortcutsDialog()
{
    // Closing only hides the window, so it is reused; it is made anew only if it was destroyed.
    if (!_dialog)
        _dialog = new QV_ShortcutsDialog(_shortcuts, _midi, _inputs, _window);
    _dialog->show();
    _dialog->raise();
    _dialog->activateWindow();
}
