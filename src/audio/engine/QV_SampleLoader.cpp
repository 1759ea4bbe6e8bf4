// Placeholder until the file reader lands: nothing can be loaded yet.
#include "audio/engine/QV_SampleLoader.h"

QV_Status qvLoadFileIntoStore(QV_SampleStore&, const QString&, bool* storeReplaced)
{
    *storeReplaced = false;
    return QVStatus::unspecified;
}

void qvReleaseStore(QV_SampleStore& store)
{
    store.totalFrames.store(0);
    for (auto& buffer : store.channelBuffers)
        buffer.reset();
    store.capacityFrames = 0;
    store.albumArtData.clear();
}
