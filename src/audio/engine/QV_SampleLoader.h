#pragma once
// Decoding a file into the sample store, and emptying it.
#include "audio/engine/QV_SampleStore.h"
#include "platform/audio/QV_Status.h"

#include <QString>

// Decodes the file at `path` into `store` in 8,192-frame reads. On an open or format failure the
// store is untouched and *storeReplaced is false; otherwise the old song is gone, *storeReplaced
// is true and the store holds every frame decoded (all of them, or those before a read error).
QV_Status qvLoadFileIntoStore(QV_SampleStore& store, const QString& path, bool* storeReplaced);
// totalFrames 0, empty buffers, no artwork.
void qvReleaseStore(QV_SampleStore& store);
