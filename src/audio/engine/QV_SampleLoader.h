#pragma once
// Decoding a file into the sample store, and emptying it.
//
// The load follows the store's contract step by step: open the file and set the reader's client
// format to the store's format (a failure here leaves the store as it was); release the old song;
// decode in 8,192-frame reads; count the frames; take the artwork; close. Damage does not fail a
// load: packets that do not decode are skipped and data that ends early ends the song there, with
// the frames decoded (the load report says what was skipped); a file that gives no frame at all
// fails with QVStatus::endOfFile. Memory: 4 bytes per frame and channel,
// sized from the file's stated length and grown in place if that was short; when the song would not
// fit in the memory available, or an allocation fails, the load stops with -108 and keeps what it
// has decoded.
//
// Long songs are decoded in parallel segments (QV_ParallelDecoder) when the file allows it; the
// result is the serial decode's, sample for sample, or the load falls back to the serial decode.
#include "audio/engine/QV_SampleStore.h"
#include "platform/audio/QV_AudioFileReader.h"
#include "platform/audio/QV_Status.h"

#include <QString>

// Decodes the file at `path` into `store` in 8,192-frame reads. On an open or format failure the
// store is untouched and *storeReplaced is false; otherwise the old song is gone, *storeReplaced
// is true and the store holds every frame decoded (all of them, or those before memory ran out).
QV_Status qvLoadFileIntoStore(QV_SampleStore& store, const QString& path, bool* storeReplaced);
// totalFrames 0, empty buffers, no artwork.
void qvReleaseStore(QV_SampleStore& store);

// Threads the loader may use: 0 (the default) means one per core, up to 8; 1 decodes serially.
void qvSetLoaderThreadCount(int threads);
int qvLoaderThreadCount();

// How the last load went: what damage it played past (for the user), and for tests and
// benchmarks how it decoded.
struct QV_LoadReport {
    int segments = 0;      // segments decoded in parallel; 0 when the load was serial
    bool fellBack = false; // a parallel attempt was given up and the file decoded serially
    QV_DecodeDamage damage;
};
QV_LoadReport qvLastLoadReport();
