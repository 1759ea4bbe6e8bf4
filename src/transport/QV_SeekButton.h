#pragma once
// What the back and forward buttons share: a short press does the button's skip, a press held
// past the button's auto-repeat delay steps through the song, one tick every 0.2 s, until it is
// released. The button's key equivalent works like the mouse: the key-down is the press and the
// next key-up (of any key) its release; auto-repeated key-downs are not new presses.
#include "transport/QV_NavigationView.h"
#include "ui/QV_ImageButton.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>

class QKeyEvent;

class QV_SeekButton : public QV_ImageButton {
    Q_OBJECT
public:
    enum class PressKind { Mouse, Key };
    static constexpr int kTickIntervalMs = 200;

    QV_SeekButton(const QString& imageName, QWidget* parent = nullptr);

    QV_NavigationView* navView() const { return _navView; }
    void setNavView(QV_NavigationView* view) { _navView = view; }
    void setKeyEquivalent(int key) { _keyEquivalent = key; }

    // Reads the button's periodic delay once (its auto-repeat delay) into _theDelay.
    void completeSetup();

    // Offered every key-down of the window. True whenever the key is the button's equivalent
    // (also on a disabled button, which then does nothing); false lets the key go elsewhere.
    bool performKeyEquivalent(const QKeyEvent* event);
    // A key-up while a key press runs ends that press.
    void keyReleasedDuringPress();
    // A press and its release at once (a media key, the desktop's media controls): the button's
    // short-press action, unless the button is disabled or already held.
    void performShortPress();

    bool isTracking() const { return _tracking; }
    PressKind pressKind() const { return _pressKind; }
    uint64_t clickCount() const { return _clickCount; }
    float periodicDelay() const { return _theDelay; }
    // One periodic event of the running press (the timers call it; tests may call it directly
    // instead of waiting).
    void periodicTick();

protected:
    // The button's step within the song, and its short-press action.
    virtual void tick() = 0;
    virtual void shortPress() = 0;
    // Ends the running press from inside a tick: no release awaited, no short-press action.
    void endPressEarly();

    QV_AudioController* audio() const;
    QV_QueueController* queue() const;
    // One second of the song in frames: the sample rate truncated to whole frames.
    uint64_t oneSecondFrames() const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A press ends, without its short-press action, when the button is disabled or hidden while
    // held: it would never see its release, and its ticks would go on stepping every later song.
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void beginPress(PressKind kind);
    void finishPress();
    void stopPeriodicEvents();

    QPointer<QV_NavigationView> _navView;
    int _keyEquivalent = 0;
    uint64_t _clickCount = 0;
    float _theDelay = 0.3f;     // seconds before stepping starts
    float _theInterval = 0.1f;  // read with the delay; stepping uses kTickIntervalMs
    bool _tracking = false;
    PressKind _pressKind = PressKind::Mouse;
    QTimer _delayTimer;
    QTimer _tickTimer;
};
