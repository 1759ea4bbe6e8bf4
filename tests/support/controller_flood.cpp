/*
 * Sends a burst of controller values from a second thread while the calling thread turns the Qt
 * event loop and counts timer ticks. The sender ends that loop through an atomic flag.
 */
#include "support/controller_flood.h"

#include "support/midi_sender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace qvtest {

ControllerFlood floodController(MidiSender& device, uint8_t channel, uint8_t controller,
                                const std::function<uint8_t(int)>& valueAt, uint8_t lastValue)
{
    ControllerFlood flood;
    QTimer heartbeat;
    heartbeat.setInterval(20);
    // Runs on the calling thread, inside processEvents, so the count needs no lock.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++flood.ticks; });
    heartbeat.start();
    std::atomic<bool> done{false};
    QElapsedTimer burst;
    burst.start();
    // valueAt is called on this thread, beside whatever the event loop runs.
    std::thread sending([&] {
        for (int block = 0; block < 100; ++block) {
            for (int i = 0; i < 100; ++i)
                device.controlChange(channel, controller, valueAt(block * 100 + i));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        device.controlChange(channel, controller, lastValue);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    flood.burstMs = burst.elapsed();
    // The lambda holds references to locals and parameters, so it must end before they do.
    sending.join();
    return flood;
}

} // namespace qvtest
