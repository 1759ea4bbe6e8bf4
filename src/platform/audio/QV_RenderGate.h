#pragma once
// The running state of an output unit, shared by the thread that renders and the main thread.
// A render call enters the gate and renders only when the unit is running. close() from the main
// thread waits until no render call is inside; close() from inside a render call (the end of a
// song) only marks the unit stopped and returns at once.
#include <atomic>

class QV_RenderGate {
public:
    void open() { _running.store(true, std::memory_order_seq_cst); }
    void close();
    bool isOpen() const { return _running.load(std::memory_order_seq_cst); }

    // Audio thread: true when the call may render; always pair with leave().
    bool enter();
    void leave();
    // True on the thread that is inside a render call right now.
    static bool isInsideRenderCall();

private:
    std::atomic<bool> _running{false};
    std::atomic<int> _renderers{0};
};
