#pragma once
// The hand-over of MIDI messages from the thread the MIDI library calls back on (JACK's process
// thread, or the ALSA reader) to the main thread, built so that neither side waits for the other
// and a flood cannot stall the window:
//  - notes, program changes and a controller crossing its middle (a pedal going down or up) go
//    into a fixed ring of their own; when the ring is full the newest are dropped;
//  - every controller's latest value is kept in a table, one slot per channel and controller, so
//    a knob sending thousands of values a second costs the main thread one call per controller
//    per turn of its event loop, with the last value sent.
// The MIDI side allocates nothing and takes no lock; it wakes the main thread through an eventfd
// (once until the main thread has looked), which a QSocketNotifier watches.
#include "midi/QV_MidiEvent.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>

class QSocketNotifier;

class QV_MidiInbox : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kRingSize = 1024; // a power of two
    static constexpr size_t kControllers = 16 * 128;

    explicit QV_MidiInbox(QObject* parent = nullptr);
    ~QV_MidiInbox() override;

    // --- the MIDI thread (one at a time: the caller holds no lock, so one producer only) ---
    void post(const QV_MidiEvent& event);

    // --- the main thread ---
    // Hands over everything posted so far: the ring's events in order, then each controller that
    // moved, with its latest value. Also runs by itself when the eventfd wakes the main thread.
    void drain();
    // Messages the ring had no room for since the start.
    uint64_t droppedCount() const { return _dropped.load(std::memory_order_relaxed); }

signals:
    void eventArrived(const QV_MidiEvent& event);
    void controllerMoved(uint8_t channel, uint8_t controller, uint8_t value);

private:
    void pushDiscrete(const QV_MidiEvent& event);
    void wake();
    void drainRing();
    void drainControllers();

    std::array<QV_MidiEvent, kRingSize> _ring{};
    std::atomic<size_t> _head{0}; // written by the MIDI thread
    std::atomic<size_t> _tail{0}; // written by the main thread
    std::array<std::atomic<uint8_t>, kControllers> _controllerValue{};
    std::array<std::atomic<uint64_t>, kControllers / 64> _controllerMoved{};
    std::array<uint8_t, kControllers> _lastSeenValue{}; // the MIDI thread's own memory
    std::atomic<bool> _wakePending{false};
    std::atomic<uint64_t> _dropped{0};
    int _eventFd = -1;
    QSocketNotifier* _notifier = nullptr;
};
