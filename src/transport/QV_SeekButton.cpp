/*
 * Turns a mouse or key press into either one short-press action or a run of ticks. Both inputs go
 * through beginPress, which arms a single-shot delay; when that fires, the repeating timer takes
 * over, and periodicTick counts each event and calls the subclass's tick. On release, finishPress
 * reads the count: zero means no tick came, so shortPress runs. _tracking admits one press at a
 * time.
 */
#include "transport/QV_SeekButton.h"

#include "audio/QV_AudioController.h"
#include "transport/QV_NavigationView.h"

#include <QKeyEvent>
#include <QMouseEvent>

QV_SeekButton::QV_SeekButton(const QString& imageName, QWidget* parent)
    : QV_ImageButton(QSize(32, 32), parent)
{
    images().setNormalAndAlt(imageName);
    images().setDisabledOpacity(0.4);
    images().setFit(QV_ButtonImages::Fit::ScaleToFit);
    _delayTimer.setSingleShot(true);
    _tickTimer.setInterval(kTickIntervalMs);
    // The first periodic event comes after the delay, the next ones every 0.2 s.
    connect(&_delayTimer, &QTimer::timeout, this, [this] {
        // Started before the first tick, because tick may call endPressEarly, which stops both
        // timers; started afterwards, the timer would outlive the press.
        _tickTimer.start();
        periodicTick();
    });
    connect(&_tickTimer, &QTimer::timeout, this, &QV_SeekButton::periodicTick);
    completeSetup();
}

void QV_SeekButton::completeSetup()
{
    _theDelay = float(autoRepeatDelay()) / 1000.0f;
    _theInterval = float(autoRepeatInterval()) / 1000.0f;
}

QV_AudioController* QV_SeekButton::audio() const
{
    return _navView ? _navView->audio() : nullptr;
}

QV_QueueController* QV_SeekButton::queue() const
{
    return _navView ? _navView->queue() : nullptr;
}

uint64_t QV_SeekButton::oneSecondFrames() const
{
    QV_AudioController* a = audio();
    return a ? uint64_t(a->audioBufferFormat().mSampleRate) : 0;
}

bool QV_SeekButton::performKeyEquivalent(const QKeyEvent* event)
{
    if (_keyEquivalent == 0 || event->key() != _keyEquivalent)
        return false;
    // A repeated key-down, or one during a running press, starts nothing but is still reported as
    // used.
    if (!event->isAutoRepeat() && !_tracking && isEnabled())
        beginPress(PressKind::Key);
    return true;
}

void QV_SeekButton::keyReleasedDuringPress()
{
    if (_tracking && _pressKind == PressKind::Key)
        finishPress();
}

void QV_SeekButton::performShortPress()
{
    if (isEnabled() && !_tracking)
        shortPress();
}

void QV_SeekButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled() || _tracking)
        return;
    beginPress(PressKind::Mouse);
}

void QV_SeekButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press begun by key is not ended by a mouse release.
    if (event->button() == Qt::LeftButton && _tracking && _pressKind == PressKind::Mouse)
        finishPress();
}

void QV_SeekButton::changeEvent(QEvent* event)
{
    QV_ImageButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && _tracking)
        endPressEarly();
}

void QV_SeekButton::hideEvent(QHideEvent* event)
{
    QV_ImageButton::hideEvent(event);
    if (_tracking)
        endPressEarly();
}

void QV_SeekButton::beginPress(PressKind kind)
{
    _pressKind = kind;
    _clickCount = 0;
    _tracking = true;
    setDown(true);
    // With a delay of 0.3 s, a press held for 0.75 s ticks at about 0.3, 0.5 and 0.7 s.
    _delayTimer.start(int(_theDelay * 1000.0f));
}

void QV_SeekButton::periodicTick()
{
    if (!_tracking)
        return;
    ++_clickCount;
    tick();
}

void QV_SeekButton::finishPress()
{
    stopPeriodicEvents();
    // Cleared before shortPress, so the action already sees the press as over.
    _tracking = false;
    setDown(false);
    if (_clickCount == 0)
        shortPress();
}

void QV_SeekButton::endPressEarly()
{
    stopPeriodicEvents();
    _tracking = false;
    setDown(false);
}

void QV_SeekButton::stopPeriodicEvents()
{
    _delayTimer.stop();
    _tickTimer.stop();
}
