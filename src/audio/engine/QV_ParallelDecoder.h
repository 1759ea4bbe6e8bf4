#pragma once
// Fast loading: decodes a song in segments side by side, each with its own demuxer, decoder and
// converter, all writing in place into the store's buffers, so that the result is the serial
// decode's sample for sample.
//
// How the joins come out exact: a segment seeks to 16,384 source frames before the point where it
// starts feeding its converter (the decoder's pre-roll: what comes out of a decoder just after a
// seek is not what a decode from the start gives there), finds that point by the decoded frames'
// time stamps and from there strings the samples together as the serial decode does, and starts
// its converter on a multiple of the rate ratio's input step, a few thousand frames before its
// first output frame (the resampler's lead-in), so that the converter's phase and history match
// a run from the start. Each segment also decodes a little past its end; the joins are checked
// against that overlap, and any doubt (a check that fails, a read error, a seek that lands late,
// a length other than the estimate) makes the caller decode serially instead.
//
// Only decoders whose state a pre-roll rebuilds take part: PCM (even at the store's rate, where
// reading and converting on several cores still beats one), FLAC, ALAC, MP3, MP2, Vorbis; and
// low-complexity AAC with one or two channels, where each segment after the first is followed by
// a twin decoder that shows whether noise was substituted (whose generator no pre-roll rebuilds).
// PCM in a WAV file is read straight from the file's bytes (QV_PcmFileSpan), each thread keeping
// its decoder from one segment to the next; bound by memory bandwidth then, it takes at most four
// threads unless it is resampled or widened.
#include "audio/engine/QV_SampleStore.h"
#include "platform/audio/QV_AudioFileReader.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class QV_ParallelDecoder {
public:
    // Whether the file suits segmented decoding at all (codec, seeking, known length), and into
    // how many segments with up to `threads` threads; 0 or 1 means decode serially. There are a
    // few more segments than threads, so that each thread takes the next one when it is done.
    static int segmentCountFor(const QV_AudioFileReader& reader, int threads);
    // How many of `threads` threads are worth using on the reader's file: fewer where more threads
    // no longer make the load faster (PCM read straight from the file is bound by memory bandwidth).
    static int threadsWorthUsing(const QV_AudioFileReader& reader, int threads);
    // The threads that decode `segments` segments with up to `threads` threads.
    static int threadsFor(int segments, int threads);

    // Decodes the reader's file into the store's buffers, which have room for store.capacityFrames
    // frames, in `segments` segments on `threads` threads (the caller's among them). True with *frames set when every segment finished and every
    // join matched (*skippedPackets then counts the packets the segments' decoders refused);
    // false when the caller must decode serially (the buffers' contents are then left over from
    // the attempt) or when `cancelled` was set. While it runs, `playable` is told how far the
    // first segment, a decode from the start, has placed its frames: those are final already.
    static bool decode(const QV_AudioFileReader& reader, QV_SampleStore& store, int segments, int threads,
                       uint64_t* frames, int* skippedPackets, const std::atomic<bool>& cancelled,
                       const std::function<void(uint64_t)>& playable);
};
