#pragma once
// A song's identity that survives a re-saved file: a hash of its decoded audio. Tag editors,
// sync tools and copy-and-rename give a file a new inode but leave its audio as it was, so the
// same decode gives the same samples. The hash covers every channel of the first 30 seconds,
// then the frame and channel counts (two songs that start alike still differ in length).
//
// Written as 16 lowercase hexadecimal digits; empty for a song with no frames.
#include "audio/engine/QV_SampleStore.h"

#include <QString>

namespace QV_SongFingerprint {
inline constexpr double kHashedSeconds = 30.0;
// The store's song must have finished decoding (its frame count is final).
QString of(const QV_SampleStore& store);
} // namespace QV_SongFingerprint
