#pragma once
// Builds an output unit off the main thread. Connecting to the sound server waits for its
// answers (up to a few seconds when it hangs), and asking for real-time scheduling waits on the
// system bus: the window must not wait with them. The unit comes back to the main thread, one
// build at a time; a build given up on is closed when it comes back.
#include "platform/audio/QV_OutputUnit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QV_OutputBuilder {
public:
    // Main thread: the built unit (initialised) or the status of the step that failed.
    using Done = std::function<void(std::unique_ptr<QV_OutputUnit> unit, QV_Status status)>;

    QV_OutputBuilder() = default;
    QV_OutputBuilder(const QV_OutputBuilder&) = delete;
    QV_OutputBuilder& operator=(const QV_OutputBuilder&) = delete;
    ~QV_OutputBuilder();

    // Main thread: what is done to the unit before it is initialised (its handlers go in then:
    // its server thread may call them from then on).
    using Prepare = std::function<void(QV_OutputUnit& unit)>;
    // Main thread: opens the registry's output component, prepares it, and initialises it on a
    // thread of its own; `done` is called on the main thread with the result.
    void build(const Prepare& prepare, Done done);
    bool isBuilding() const { return _building; }
    // Main thread: the build under way, if any, is given up on; `done` is not called for it.
    void giveUp();

private:
    void deliver(uint64_t generation, std::unique_ptr<QV_OutputUnit> unit, QV_Status status);

    std::thread _thread;
    bool _building = false;
    uint64_t _generation = 0;
    Done _done;
};
