#pragma once
// A controller flooding its port: ten thousand values in one second from the device's own thread
// (a hundred every 10 ms, then the last value), while the calling thread turns Qt's event loop
// with a 20 ms timer beside it, so the caller sees whether the loop kept turning.
#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace qvtest {

class MidiSender;

struct ControllerFlood {
    qint64 burstMs = 0; // how long the burst took to send
    int ticks = 0;      // how often the 20 ms timer fired meanwhile
    bool eventLoopKeptTurning() const { return ticks > int(burstMs / 20 / 2); }
};

// valueAt(n) is the n-th of the ten thousand values; lastValue follows them.
ControllerFlood floodController(MidiSender& device, uint8_t channel, uint8_t controller,
                                const std::function<uint8_t(int)>& valueAt, uint8_t lastValue);

} // namespace qvtest
