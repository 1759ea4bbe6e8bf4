#include "platform/audio/QV_RenderGate.h"

#include <thread>

namespace {
thread_local int insideRenderCall = 0;
}

bool QV_RenderGate::enter()
{
    ++insideRenderCall;
    _renderers.fetch_add(1, std::memory_order_seq_cst);
    return _running.load(std::memory_order_seq_cst);
}

void QV_RenderGate::leave()
{
    _renderers.fetch_sub(1, std::memory_order_seq_cst);
    --insideRenderCall;
}

bool QV_RenderGate::isInsideRenderCall()
{
    return insideRenderCall > 0;
}

void QV_RenderGate::close()
{
    _running.store(false, std::memory_order_seq_cst);
    if (isInsideRenderCall())
        return;
    // A render call that entered before the store may still be running: wait it out. Render calls
    // are short (well under a millisecond), so yielding is enough.
    while (_renderers.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}
