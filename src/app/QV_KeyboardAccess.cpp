/*
 * Makes the windows usable from the keyboard and readable by a screen reader. The constructor does
 * the setting up once: it names the controls, ties spoken values to the sliders and lays out the
 * Tab order, installing this object as an event filter on the buttons and source lists. From then
 * on eventFilter() does the work, handing keys to chooseInSourceList() or chooseNeighbour() or
 * pressing the button itself. The parts must be complete at construction, as controls added later
 * are not picked up; the shuffle button and the equalizer window may be missing. The keys work for
 * as long as this object lives.
 */
#include "app/QV_KeyboardAccess.h"

#include "app/QV_MainWindow.h"
#include "ui/QV_SegmentedControl.h"
#include "ui/QV_AddRemoveButtons.h"
#include "app/QV_SourceTabView.h"
#include "transport/QV_LoopButton.h"
#include "transport/QV_TransportView.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "transport/QV_NavigationView.h"
#include "transport/QV_SeekButton.h"
#include "ui/QV_AccessibleValue.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_ScrollingTextView.h"
#include "ui/QV_Slider.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

namespace {

// A number as the user reads it: no trailing zeros, the locale's decimal sign.
QString plainNumber(double value, int decimals)
{
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().front();
    // Zeros are cut only behind a decimal sign: "100.0" becomes "100" and "97.50" becomes "97.5",
    // but a "100" made with no decimals keeps its zeros.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

QString signedNumber(double value, int decimals)
{
    // Rounding comes before the sign, so -0.04 with one decimal reads "0", not minus zero. -3.5
    // gets the true minus sign, not a hyphen.
    const QString number = plainNumber(std::abs(value), decimals);
    if (number == QLatin1String("0"))
        return number;
    return (value > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + number;
}

void followSlider(QV_Slider* slider, const std::function<QString(double)>& text)
{
    if (!slider)
        return;
    // Sets the text once now, as a slider that has not moved yet sends no signal. The connection
    // keeps its own copy of the function and ends with the slider.
    QV_AccessibleValue::setValueText(slider, text(slider->doubleValue()));
    // Every change counts, the program's glides too: the integer value always moves.
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider,
                     [slider, text] { QV_AccessibleValue::setValueText(slider, text(slider->doubleValue())); });
}

bool isKeyboardButton(QObject* object)
{
    return qobject_cast<QAbstractButton*>(object) != nullptr;
}

} // namespace

QV_KeyboardAccess::QV_KeyboardAccess(const Parts& parts, QObject* parent) : QObject(parent), _p(parts)
{
    nameControls();
    followValues();
    orderTabs();
}

void QV_KeyboardAccess::makeFocusable(QWidget* widget)
{
    if (!widget)
        return;
    // Tab reaches it; a click does not take the keyboard away from where it was.
    if (widget->focusPolicy() == Qt::NoFocus)
        widget->setFocusPolicy(Qt::TabFocus);
    // Buttons alone need the key handling. Asking twice for the same button is harmless, as Qt
    // keeps one entry per filter.
    if (isKeyboardButton(widget))
        widget->installEventFilter(this);
}

void QV_KeyboardAccess::nameControls()
{
    _p.back->setAccessibleName(tr("Back"));
    _p.back->setAccessibleDescription(tr("Previous song or start of the song; hold to move back"));
    _p.forward->setAccessibleName(tr("Forward"));
    _p.forward->setAccessibleDescription(tr("Next song; hold to move forward"));
    _p.positionBar->setAccessibleName(tr("Position"));
    _p.transport->setAccessibleName(tr("Transport"));
    QV_SourceTabView* tabs = _p.mainWindow->sourceTabView();
    tabs->playlistOutlineView()->setAccessibleName(tr("Playlists"));
    tabs->folderOutlineView()->setAccessibleName(tr("Folders"));
    tabs->tabSelector()->setAccessibleName(tr("Source"));
    _p.transport->titleField()->setAccessibleName(tr("Title"));
    _p.transport->artistField()->setAccessibleName(tr("Artist and album"));
    // A name the button already has is kept.
    if (_p.shuffle && _p.shuffle->accessibleName().isEmpty())
        _p.shuffle->setAccessibleName(tr("Shuffle"));

    // The equalizer's thirty band controls are named after their band.
    if (!_p.eqWindow)
        return;
    // The texts are marked for translation here and translated where they are used.
    const struct {
        const char* objectName;
        const char* name;
    } eqControls[] = {{"presetTableView", QT_TR_NOOP("Presets")},
                      {"addRemoveButton", QT_TR_NOOP("Add or remove preset")},
                      {"sliders", QT_TR_NOOP("Bands")}};
    // A control that is not found is passed over in silence, so renaming an object in the
    // equalizer window loses its name here.
    for (const auto& c : eqControls)
        if (auto* control = _p.eqWindow->findChild<QWidget*>(QLatin1String(c.objectName)))
            control->setAccessibleName(tr(c.name));
    // The controls of a band share the number at the end of their object names: "slider7" leaves
    // "7" once its six letters are cut, which finds "box7", "upButton7", "flatButton7" and
    // "downButton7". The band's name comes from the slider's tool tip, which must be set by now.
    for (QV_Slider* slider : _p.eqWindow->findChildren<QV_Slider*>()) {
        if (!slider->objectName().startsWith(QLatin1String("slider")))
            continue;
        const QString band = slider->toolTip();
        const QString index = slider->objectName().mid(6);
        slider->setAccessibleName(tr("%1 band").arg(band));
        if (auto* box = _p.eqWindow->findChild<QLineEdit*>(QStringLiteral("box") + index))
            box->setAccessibleName(tr("%1 band in dB").arg(band));
        const struct {
            const char* name;
            const char* what;
        } buttons[] = {{"upButton", QT_TR_NOOP("%1 band up 1 dB")},
                       {"flatButton", QT_TR_NOOP("%1 band flat")},
                       {"downButton", QT_TR_NOOP("%1 band down 1 dB")}};
        for (const auto& b : buttons)
            if (auto* button = _p.eqWindow->findChild<QToolButton*>(QLatin1String(b.name) + index))
                button->setAccessibleName(tr(b.what).arg(band));
        // The value is spoken with its band, such as "1 kHz, +3 dB".
        followSlider(slider, [band](double dB) { return tr("%1, %2 dB").arg(band, signedNumber(dB, 1)); });
    }
}

void QV_KeyboardAccess::followValues()
{
    QV_TransportView* t = _p.transport;
    // The speed slider already counts in percent, while the volume is a fraction: 0.75 reads "75
    // %".
    followSlider(t->playbackSpeedSlider(), [](double pct) { return tr("%1 %").arg(plainNumber(pct, 1)); });
    followSlider(t->playbackPitchSlider(), [](double cents) { return tr("%1 cents").arg(signedNumber(cents, 0)); });
    followSlider(t->outputVolumeSlider(), [](double v) { return tr("%1 %").arg(plainNumber(v * 100.0, 0)); });
}

void QV_KeyboardAccess::orderTabs()
{
    QV_TransportView* t = _p.transport;
    QV_SourceTabView* tabs = _p.mainWindow->sourceTabView();
    // The order of this list is the order of the Tab key; a new control goes in where it should be
    // reached.
    QList<QWidget*> order{t, _p.back, t->playPauseButton(), _p.forward, t->loopButton(), _p.positionBar};
    for (int tag : {0, 1, 2})
        order << t->speedButton(tag);
    order << t->playbackSpeedSlider() << t->playbackSpeedTextField();
    for (int tag : {0, 1, 2})
        order << t->pitchButton(tag);
    order << t->playbackPitchSlider() << t->playbackPitchTextField() << t->settingsPopup()
          << t->outputVolumeSlider() << _p.shuffle;
    for (int segment = 0; segment < tabs->tabSelector()->segmentCount(); ++segment)
        order << tabs->tabSelector()->segmentButton(segment);
    order << tabs->playlistOutlineView() << tabs->folderOutlineView() << tabs->addRemoveButtons()->addButton()
          << tabs->addRemoveButtons()->removeButton() << _p.mainWindow->searchField()
          << _p.mainWindow->trackTableView();
    // Gaps go before the pairs are linked: a missing control between two others would otherwise
    // break the chain at its place.
    order.removeAll(nullptr);
    for (QWidget* w : order)
        makeFocusable(w);
    // Each call puts the second widget right after the first, so the pairs have to run from front
    // to back.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    // Tab moves between the controls, not between a list's cells; arrows move in the list.
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{
             _p.mainWindow->trackTableView(), tabs->playlistOutlineView(), tabs->folderOutlineView()})
        view->setTabKeyNavigation(false);
    // makeFocusable() installs the filter on buttons alone, so the two lists get it here.
    tabs->playlistOutlineView()->installEventFilter(this);
    tabs->folderOutlineView()->installEventFilter(this);
    // The equalizer is a window of its own and keeps its own Tab order; its controls merely become
    // reachable.
    if (_p.eqWindow) {
        for (QAbstractItemView* view : _p.eqWindow->findChildren<QAbstractItemView*>())
            view->setTabKeyNavigation(false);
        for (QV_Slider* slider : _p.eqWindow->findChildren<QV_Slider*>())
            makeFocusable(slider);
        for (QAbstractButton* button : _p.eqWindow->findChildren<QAbstractButton*>())
            makeFocusable(button);
    }
}

// The caller makes sure the button has a group. Neighbours follow the group's own order of
// buttons, without wrapping round.
bool QV_KeyboardAccess::chooseNeighbour(QAbstractButton* button, int step)
{
    // Tab reaches only the chosen one of a row of exclusive segments; the arrow keys choose
    // the one before or after it.
    const QList<QAbstractButton*> buttons = button->group()->buttons();
    // On the last of three buttons Down gives 3, which is out of range; true is still returned, so
    // the key is used up and does nothing else.
    const qsizetype at = buttons.indexOf(button) + step;
    if (at < 0 || at >= buttons.size())
        return true;
    QAbstractButton* next = buttons[at];
    // The focus moves along with the choice, so the next arrow key starts from the new button.
    next->setFocus(Qt::TabFocusReason);
    next->click();
    return true;
}

// Expects a key event, which eventFilter() has checked before calling.
bool QV_KeyboardAccess::chooseInSourceList(QAbstractItemView* view, QEvent* event)
{
    // The row the keyboard is on may not be selected yet (nothing chosen at start-up): Space or
    // Return chooses it, which shows its songs.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool choose = key->modifiers() == Qt::NoModifier
                        && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    if (!choose)
        return false;
    // Accepting the override claims the key from the window's shortcuts; Qt then sends it again as
    // an ordinary key press, which does the choosing below.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // With no current row the key is left to the list itself.
    if (event->type() != QEvent::KeyPress || !view->currentIndex().isValid() || !view->selectionModel())
        return false;
    // Replaces the old selection with the whole row and leaves the current row where it is.
    view->selectionModel()->select(view->currentIndex(),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

bool QV_KeyboardAccess::eventFilter(QObject* watched, QEvent* event)
{
    // The lists are dealt with first, since they are not buttons and would be dropped by the test
    // below.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        QV_SourceTabView* tabs = _p.mainWindow->sourceTabView();
        if (watched == tabs->playlistOutlineView() || watched == tabs->folderOutlineView())
            return chooseInSourceList(static_cast<QAbstractItemView*>(watched), event);
    }
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Space presses the focused button, as on every desktop button, rather than the window's
        // play/pause shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
        // Return is not claimed here, so a window shortcut on it would still win over the focused
        // button.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Up and Down belong to rows where one button excludes the others; on other buttons they pass
    // on.
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && button->group() && button->group()->exclusive())
        return chooseNeighbour(button, key->key() == Qt::Key_Down ? 1 : -1);
    // A held Space acts once, while a held Return acts again with each repeat.
    const bool activate = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                          || (key->key() == Qt::Key_Space && !key->isAutoRepeat());
    // Enter on the number pad carries the keypad modifier, so that one is allowed; with Ctrl,
    // Shift or Alt the key passes on.
    if (!activate || key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // The special kinds come before the plain click: a seek button tells a short press from a
    // hold, so it is asked for the short one, and a button with a menu opens the menu.
    if (auto* seek = qobject_cast<QV_SeekButton*>(button))
        seek->performShortPress();
    else if (auto* popup = qobject_cast<QToolButton*>(button); popup && popup->menu())
        popup->showMenu();
    else if (button->isEnabled())
        button->click();
    // Using up the key keeps the button from handling the same Space itself and clicking a second
    // time on release.
    return true;
}
