/*
 * Feeds the channels one after another, then the counts, into one streaming XXH3 state and formats
 * the digest as text. The order of the updates and the raw float bytes are part of the identity:
 * change them and saved fingerprints no longer match.
 */
#include "practice/QV_SongFingerprint.h"

#include <xxhash.h>

#include <algorithm>

QString QV_SongFingerprint::of(const QV_SampleStore& store)
{
    const uint64_t frames = std::min<uint64_t>(store.totalFrames.load(std::memory_order_relaxed), store.capacityFrames);
    const uint32_t channels = std::min<uint32_t>(store.channelCount(), QV_SampleStore::kMaxChannels);
    if (frames == 0 || channels == 0)
        return {};
    // At 44100 Hz a 10-second song hashes all its 441000 frames per channel, a longer one at most
    // 1323000.
    const uint64_t hashed = std::min<uint64_t>(frames, uint64_t(kHashedSeconds * store.audioBufferFormat.mSampleRate));
    XXH3_state_t* state = XXH3_createState();
    if (!state)
        return {};
    XXH3_64bits_reset(state);
    for (uint32_t c = 0; c < channels; ++c)
        if (const float* samples = store.channelBuffers[c].get())
            XXH3_64bits_update(state, samples, size_t(hashed) * sizeof(float));
    const uint64_t counts[2] = {frames, channels};
    XXH3_64bits_update(state, counts, sizeof(counts));
    const XXH64_hash_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return QStringLiteral("%1").arg(qulonglong(hash), 16, 16, QLatin1Char('0'));
}
