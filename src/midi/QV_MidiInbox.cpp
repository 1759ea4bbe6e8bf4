/*
 * Passes events from one posting thread to the draining thread through a ring and a table of
 * latest values. post() writes the data first, then publishes it by an atomic head or a moved bit,
 * and wakes the reader last. drain() goes the other way: it clears the wake-up, then empties the
 * ring and the table.
 */
#include "midi/QV_MidiInbox.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr uint8_t kSwitchThreshold = 64; // a switch pedal sends 0 for up and 127 for down

size_t controllerSlot(uint8_t channel, uint8_t controller)
{
    // Channel 2, controller 64 gives slot 320, which is bit 0 of word 5 in _controllerMoved. The
    // masks keep every slot below 2048.
    return size_t(channel & 0x0F) * 128 + (controller & 0x7F);
}

} // namespace

QV_MidiInbox::QV_MidiInbox(QObject* parent) : QObject(parent)
{
    // Non-blocking, so a drain() called with nothing pending returns at once. Without a
    // descriptor, posts still collect but wait for a direct drain().
    _eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_eventFd >= 0) {
        _notifier = new QSocketNotifier(_eventFd, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &QV_MidiInbox::drain);
    }
}

QV_MidiInbox::~QV_MidiInbox()
{
    if (_eventFd >= 0)
        ::close(_eventFd);
}

void QV_MidiInbox::post(const QV_MidiEvent& event)
{
    if (event.kind == QV_MidiEvent::Kind::ControlChange) {
        const size_t slot = controllerSlot(event.channel, event.number);
        // Values start at 0, so 63, 64, 127, 10 puts only 64 (down) and 10 (up) into the ring.
        const bool wasDown = _lastSeenValue[slot] >= kSwitchThreshold;
        const bool isDown = event.value >= kSwitchThreshold;
        _lastSeenValue[slot] = event.value;
        _controllerValue[slot].store(event.value, std::memory_order_relaxed);
        // Set after the value is stored: the release pairs with the acquire in drainControllers(),
        // so whoever sees the bit sees that value or a newer one.
        _controllerMoved[slot / 64].fetch_or(uint64_t(1) << (slot % 64), std::memory_order_release);
        if (wasDown != isDown)
            pushDiscrete(event);
    } else {
        pushDiscrete(event);
    }
    wake();
}

void QV_MidiInbox::pushDiscrete(const QV_MidiEvent& event)
{
    const size_t head = _head.load(std::memory_order_relaxed);
    // The counters run on and only the index wraps: head 1030 and tail 6 mean 1024 waiting, a full
    // ring.
    if (head - _tail.load(std::memory_order_acquire) >= kRingSize) {
        _dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    _ring[head % kRingSize] = event;
    _head.store(head + 1, std::memory_order_release);
}

void QV_MidiInbox::wake()
{
    if (_eventFd < 0 || _wakePending.exchange(true, std::memory_order_acq_rel))
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(_eventFd, &one, sizeof one);
}

void QV_MidiInbox::drain()
{
    if (_eventFd >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(_eventFd, &count, sizeof count);
    }
    // Cleared before looking, so a message posted while we hand over wakes us again.
    _wakePending.store(false, std::memory_order_release);
    drainRing();
    drainControllers();
}

void QV_MidiInbox::drainRing()
{
    size_t tail = _tail.load(std::memory_order_relaxed);
    // Read once, so events posted during the loop wait for the next turn and a flood cannot hold
    // the main thread here.
    const size_t head = _head.load(std::memory_order_acquire);
    while (tail != head) {
        const QV_MidiEvent event = _ring[tail % kRingSize];
        // Frees the slot for the MIDI thread, so the event must be copied out before this.
        _tail.store(++tail, std::memory_order_release);
        emit eventArrived(event);
    }
}

void QV_MidiInbox::drainControllers()
{
    for (size_t word = 0; word < _controllerMoved.size(); ++word) {
        // Takes and clears the bits in one step; a controller that moves afterwards is marked
        // again for the next drain.
        uint64_t moved = _controllerMoved[word].exchange(0, std::memory_order_acquire);
        while (moved) {
            const int bit = __builtin_ctzll(moved);
            moved &= moved - 1;
            const size_t slot = word * 64 + size_t(bit);
            emit controllerMoved(uint8_t(slot / 128), uint8_t(slot % 128),
                                 _controllerValue[slot].load(std::memory_order_relaxed));
        }
    }
}
