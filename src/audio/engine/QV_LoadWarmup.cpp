#include "audio/engine/QV_LoadWarmup.h"

#include "audio/engine/QV_SampleLoader.h"
#include "platform/audio/QV_ContainerWarmup.h"
#include "platform/audio/QV_DecoderWarmup.h"

#include <system_error>
#include <thread>
#include <vector>

namespace {

// One decode chunk of stereo floats: small enough to come from the thread's own heap.
void touchThreadHeap()
{
    std::vector<float> chunk(8192 * 2, 0.0f);
    [[maybe_unused]] volatile float first = chunk.front();
}

} // namespace

void qvWarmSongLoading()
{
    std::vector<std::thread> threads;
    try {
        for (int i = 1; i < qvLoaderThreadCount(); ++i)
            threads.emplace_back(touchThreadHeap);
    } catch (const std::system_error&) { // no thread to be had now: the load starts its own later
    }
    qvWarmContainerReading();
    qvWarmCommonDecoders();
    for (std::thread& t : threads)
        t.join();
}
