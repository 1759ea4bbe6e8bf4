#include "audio/engine/QV_ParallelDecoder.h"

#include "audio/engine/QV_SeekPoints.h"

#include "platform/audio/QV_AudioDecoder.h"
#include "platform/audio/QV_SampleConverter.h"
#include "platform/audio/QV_ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Source frames decoded and dropped after a seek. 8,192 left the first few hundred samples of some
// segments of low-rate VBR MP3s different from the serial decode; 16,384 joined them all.
constexpr int64_t kDecoderPreroll = 16384;
constexpr int64_t kResamplerLeadIn = 4160;      // source frames fed to the resampler before a join
constexpr int64_t kJoinCheckFrames = 4096;      // output frames each segment decodes past its end
constexpr double kMinSegmentSeconds = 8.0;      // shorter segments cost more in seeks than they save
// Segments per thread: the threads take the next segment as they finish one, so a thread that a
// busy machine holds back delays the load by one short segment, not by a whole share of the song.
constexpr int kSegmentsPerThread = 3;
constexpr int64_t kMaxInputStep = 48000;        // rate ratios finer than this are decoded serially
// PCM read straight from the file at the store's rate is a copy and a conversion, bound by memory
// bandwidth: a second thread nearly halves the load, further ones hardly pay for themselves. A
// five-minute WAV into fresh buffers, measured on 15 cores: 13.5 ms serially, 8.3 ms on 2
// threads, 7.2 on 4, 5.7 on 6, 5.0 on 8 (three times the cores of 2 for 3 ms).
constexpr int kMostThreadsForPcmFromFile = 2;

bool isPcm(AVCodecID id)
{
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT; // every PCM flavour
}

// Source frames to decode and drop before a segment's start: PCM carries no state from one frame
// to the next, so its seek lands where the data is wanted.
int64_t decoderPrerollFor(AVCodecID id)
{
    return isPcm(id) ? 0 : kDecoderPreroll;
}

// Decoders whose state a pre-roll rebuilds exactly.
bool codecJoinsExactly(AVCodecID id)
{
    if (isPcm(id))
        return true;
    switch (id) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_VORBIS:
        return true;
    default:
        return false; // e.g. Opus: its decoder state after a seek never quite meets the serial one
    }
}

// AAC joins exactly only where no noise was substituted: one burst of noise in an otherwise tonal
// song left 768 samples different, unseen by the join checks. Each segment after the first runs a
// twin decoder that tells whether it was (it doubles a segment's work, so only with four threads
// or more); SBR and the predictive profiles carry more state and never take part.
bool aacJoinsWithTwin(const QV_AudioDecoder& decoder, int threads)
{
    if (decoder.codecID() != AV_CODEC_ID_AAC || threads < 4)
        return false;
    QV_AacNoiseTwin probe;
    return probe.start(decoder.stream()->codecpar, decoder.stream()->time_base);
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// The cores the load's threads start on: a thread the scheduler placed on a core another one of
// them has moves to a free one.
class CoreClaims {
public:
    CoreClaims() { CPU_ZERO(&_taken); }
    void claimCurrent()
    {
        std::lock_guard lock(_mutex);
        claim(qvCurrentCore());
    }
    void claimOrMove()
    {
        std::lock_guard lock(_mutex);
        claim(qvLeaveCores(_taken));
    }

private:
    void claim(int core)
    {
        if (core >= 0 && core < CPU_SETSIZE)
            CPU_SET(core, &_taken);
    }
    std::mutex _mutex;
    cpu_set_t _taken;
};

// One segment: output frames [outStart, outEnd) go into the store; the last segment runs to the
// end of the file. Frames [outEnd, outEnd + checkFrames) go to `overlap` for the join check.
struct Segment {
    int64_t outStart = 0;
    int64_t outEnd = 0;
    int64_t feedStart = 0; // source frame where the converter starts
    bool last = false;
    int64_t checkFrames = 0;
    std::vector<float> overlap; // checkFrames per channel
    int64_t endFrame = 0;       // last segment: the frames the song has
    int skippedPackets = 0;     // packets its decoder refused
    bool ok = false;
};

class SegmentRun {
public:
    SegmentRun(const QV_AudioFileReader& reader, QV_SampleStore& store, Segment& segment, std::atomic<bool>& abort,
               const std::atomic<bool>& cancelled, int64_t originPts,
               const std::function<void(uint64_t)>* playable = nullptr)
        : _reader(reader), _store(store), _seg(segment), _abort(abort), _cancelled(cancelled), _origin(originPts),
          _playable(playable)
    {
    }

    // Segment 0 starts from a decoder that the caller opened and already read one frame from.
    bool run(QV_AudioDecoder& decoder, AVFrame* firstFrame)
    {
        _decoder = &decoder;
        const int skippedBefore = decoder.skippedPackets(); // by the segments it decoded before
        const bool ok = decodeAll(decoder, firstFrame) && !twinSawNoise();
        _seg.skippedPackets = decoder.skippedPackets() - skippedBefore;
        if (!ok)
            _abort.store(true);
        return ok;
    }

private:
    enum class Step { More, Done, Failed };

    bool twinSawNoise() const { return _decoder->noiseTwin() && _decoder->noiseTwin()->differed(); }

    bool decodeAll(QV_AudioDecoder& decoder, AVFrame* pending)
    {
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        if (!frame || !prepareConverter(decoder))
            return false;
        for (;;) {
            if (_abort.load(std::memory_order_relaxed) || _cancelled.load(std::memory_order_relaxed))
                return false;
            AVFrame* current = std::exchange(pending, nullptr);
            if (!current) {
                bool finished = false;
                if (decoder.nextFrame(frame.get(), &finished) != QVStatus::noErr)
                    return false;
                if (finished)
                    return finishAtEnd();
                current = frame.get();
            }
            const Step step = take(decoder, current);
            av_frame_unref(current);
            if (step != Step::More)
                return step == Step::Done;
        }
    }

    bool prepareConverter(const QV_AudioDecoder& decoder)
    {
        const AVCodecContext* codec = decoder.codecContext();
        const QV_AudioStreamBasicDescription client = _reader.clientDataFormat();
        _channels = int(client.mChannelsPerFrame);
        if (_converter.configure(codec->ch_layout, codec->sample_fmt, codec->sample_rate, _channels,
                                 int(client.mSampleRate)) != QVStatus::noErr)
            return false;
        _outPos = _seg.feedStart / _converter.inputStep() * _converter.outputStep();
        return true;
    }

    // One decoded frame: dropped while it lies before the converter's start, else converted and
    // placed. The time stamps only find that start; from there on the samples follow one another
    // as a serial decode strings them together (an Ogg stream's stamps may jump inside a page).
    Step take(const QV_AudioDecoder& decoder, const AVFrame* frame)
    {
        if (!_converter.accepts(frame))
            return Step::Failed;
        const int64_t count = frame->nb_samples;
        int64_t offset = 0;
        if (!_feeding) {
            const int64_t pos = decoder.sourcePosition(frame, _origin);
            if (pos == INT64_MIN)
                return Step::Failed;
            if (pos + count <= _seg.feedStart)
                return Step::More;
            if (pos > _seg.feedStart)
                return Step::Failed; // the seek landed after the point we must start from
            offset = _seg.feedStart - pos;
            _feeding = true;
            if (QV_AacNoiseTwin* twin = _decoder->noiseTwin())
                twin->arm();
        }
        const bool done = convertAndPlace(frame, int(offset), int(count - offset));
        if (_failed)
            return Step::Failed;
        return done ? Step::Done : Step::More;
    }

    // The end of the file: only the last segment may meet it (a middle one that does means the
    // length was not what it seemed), and it must have reached its own start.
    bool finishAtEnd()
    {
        if (!_feeding || !flushAndPlace() || !_seg.last)
            return false;
        _seg.endFrame = _outPos;
        return _outPos >= _seg.outStart;
    }

    bool ensureScratch(int frames)
    {
        if (frames <= _scratchFrames)
            return true;
        _scratch.reset(new (std::nothrow) float[size_t(frames) * size_t(_channels)]);
        _scratchFrames = _scratch ? frames : 0;
        for (int c = 0; c < _channels && _scratch; ++c)
            _out[c] = _scratch.get() + size_t(c) * size_t(frames);
        return bool(_scratch);
    }

    // Returns true once a middle segment has everything it needs.
    bool convertAndPlace(const AVFrame* frame, int offset, int count)
    {
        const int most = _converter.maxOutputFrames(count);
        if (fitsInStore(most))
            return convertIntoStore(frame, offset, count, most);
        if (!ensureScratch(most)) {
            _failed = true;
            return false;
        }
        const int produced = _converter.convert(frame, offset, count, _out, _scratchFrames);
        if (produced < 0) {
            _failed = true;
            return false;
        }
        return place(produced);
    }

    // Whether the next `frames` output frames all belong in the store: inside the segment, short
    // of its end (its overlap goes to the join check), and within the buffers.
    bool fitsInStore(int frames) const
    {
        const int64_t storeEnd = _seg.last ? int64_t(_store.capacityFrames) : _seg.outEnd;
        return _outPos >= _seg.outStart && _outPos + frames < storeEnd;
    }

    // Most of a segment converts straight into the store's buffers, with no copy in between.
    bool convertIntoStore(const AVFrame* frame, int offset, int count, int room)
    {
        float* at[QV_SampleStore::kMaxChannels];
        for (int c = 0; c < _channels; ++c)
            at[c] = _store.channelBuffers[c].get() + _outPos;
        const int produced = _converter.convert(frame, offset, count, at, room);
        if (produced < 0) {
            _failed = true;
            return false;
        }
        _outPos += produced;
        tellPlayable(_outPos);
        return false;
    }

    void tellPlayable(int64_t placedUpTo) const
    {
        if (_playable && *_playable)
            (*_playable)(uint64_t(placedUpTo));
    }

    bool flushAndPlace()
    {
        if (!ensureScratch(_converter.maxOutputFrames(0) + 64))
            return false;
        for (;;) {
            const int produced = _converter.flush(_out, _scratchFrames);
            if (produced < 0)
                return false;
            if (produced == 0)
                return !_failed;
            place(produced);
            if (_failed)
                return false;
        }
    }

    bool place(int produced)
    {
        const int64_t from = _outPos;
        const int64_t to = _outPos + produced;
        _outPos = to;
        const int64_t storeEnd = _seg.last ? int64_t(_store.capacityFrames) : _seg.outEnd;
        if (_seg.last && to > storeEnd) {
            _failed = true; // longer than the buffers sized from the estimate
            return false;
        }
        copyRange(from, to, _seg.outStart, storeEnd, [this](int c, int64_t at) { return _store.channelBuffers[c].get() + at; });
        tellPlayable(std::min(to, storeEnd));
        if (_seg.last)
            return false;
        const int64_t checkEnd = _seg.outEnd + _seg.checkFrames;
        copyRange(from, to, _seg.outEnd, checkEnd, [this](int c, int64_t at) {
            return _seg.overlap.data() + size_t(c) * size_t(_seg.checkFrames) + size_t(at - _seg.outEnd);
        });
        return to >= checkEnd;
    }

    // Copies the produced frames [from, to) that fall into [lo, hi) to where `target` points.
    template <typename Target>
    void copyRange(int64_t from, int64_t to, int64_t lo, int64_t hi, Target target)
    {
        const int64_t a = std::max(from, lo);
        const int64_t b = std::min(to, hi);
        if (a >= b)
            return;
        for (int c = 0; c < _channels; ++c)
            std::memcpy(target(c, a), _out[c] + (a - from), size_t(b - a) * sizeof(float));
    }

    const QV_AudioFileReader& _reader;
    QV_SampleStore& _store;
    Segment& _seg;
    std::atomic<bool>& _abort;
    const std::atomic<bool>& _cancelled;
    int64_t _origin;
    const std::function<void(uint64_t)>* _playable; // the first segment only
    QV_SampleConverter _converter;
    int _channels = 0;
    int64_t _outPos = 0;
    std::unique_ptr<float[]> _scratch;
    int _scratchFrames = 0;
    float* _out[QV_SampleStore::kMaxChannels] = {};
    QV_AudioDecoder* _decoder = nullptr;
    bool _feeding = false;
    bool _failed = false;
};

// Where segment k of `count` starts, as a share of the song. The segments shrink steadily from
// one and a half times the mean length to half of it: the threads take them in order, so the
// last ones to finish end close together, at most a short segment apart.
double segmentStartShare(int k, int count)
{
    const double x = double(k) / double(count);
    return 1.5 * x - 0.5 * x * x; // the integral of lengths falling from 1.5 to 0.5 along the song
}

// Splits [0, estimate) into segments whose starts are multiples of the converter's output step,
// each converter starting on a multiple of its input step before its segment.
std::vector<Segment> planSegments(int count, int64_t estimate, int64_t inputStep, int64_t outputStep,
                                  bool resamples, int channels, int64_t checkFrames)
{
    std::vector<Segment> segments(static_cast<size_t>(count));
    const int64_t leadIn = resamples ? (kResamplerLeadIn + inputStep - 1) / inputStep * inputStep : 0;
    for (int k = 0; k < count; ++k) {
        Segment& s = segments[size_t(k)];
        s.outStart = k == 0 ? 0 : int64_t(double(estimate) * segmentStartShare(k, count)) / outputStep * outputStep;
        s.feedStart = k == 0 ? 0 : std::max<int64_t>(0, s.outStart / outputStep * inputStep - leadIn);
        s.last = k == count - 1;
    }
    for (int k = 0; k + 1 < count; ++k) {
        segments[size_t(k)].outEnd = segments[size_t(k) + 1].outStart;
        segments[size_t(k)].checkFrames = checkFrames;
        segments[size_t(k)].overlap.assign(size_t(checkFrames) * size_t(channels), 0.0f);
    }
    return segments;
}

bool joinsMatch(const std::vector<Segment>& segments, const QV_SampleStore& store, int channels, int64_t total)
{
    for (size_t k = 0; k + 1 < segments.size(); ++k) {
        const Segment& s = segments[k];
        if (s.outEnd + s.checkFrames > total)
            return false;
        for (int c = 0; c < channels; ++c)
            if (std::memcmp(s.overlap.data() + size_t(c) * size_t(s.checkFrames), store.channelBuffers[c].get() + s.outEnd,
                            size_t(s.checkFrames) * sizeof(float)) != 0)
                return false;
    }
    return true;
}

} // namespace

int QV_ParallelDecoder::segmentCountFor(const QV_AudioFileReader& reader, int threads)
{
    const QV_AudioDecoder& decoder = reader.decoder();
    const QV_AudioStreamBasicDescription client = reader.clientDataFormat();
    if (threads < 2 || !decoder.isOpen() || !decoder.canSeek() || !(client.mSampleRate > 0) ||
        !(codecJoinsExactly(decoder.codecID()) || aacJoinsWithTwin(decoder, threads)))
        return 1;
    QV_SampleConverter probe;
    const AVCodecContext* codec = decoder.codecContext();
    if (probe.configure(codec->ch_layout, codec->sample_fmt, codec->sample_rate, int(client.mChannelsPerFrame),
                        int(client.mSampleRate)) != QVStatus::noErr ||
        probe.inputStep() > kMaxInputStep)
        return 1;
    const double seconds = double(reader.estimatedClientFrames()) / client.mSampleRate;
    const int bySize = int(std::min(seconds / kMinSegmentSeconds, 1024.0));
    return std::max(1, std::min(threads * kSegmentsPerThread, bySize));
}

int QV_ParallelDecoder::threadsWorthUsing(const QV_AudioFileReader& reader, int threads)
{
    // Resampling, or widening 24-bit samples on the way, is work enough to use every thread.
    const QV_AudioDecoder& decoder = reader.decoder();
    const bool copiesOnly = decoder.canReadPcmFromFile() && decoder.codecID() != AV_CODEC_ID_PCM_S24LE &&
                            decoder.sampleRate() == int(reader.clientDataFormat().mSampleRate);
    return copiesOnly ? std::min(threads, kMostThreadsForPcmFromFile) : threads;
}

int QV_ParallelDecoder::threadsFor(int segments, int threads)
{
    return std::max(1, std::min(segments, threads));
}

bool QV_ParallelDecoder::decode(const QV_AudioFileReader& reader, QV_SampleStore& store, int segmentCount,
                                int threadCount, uint64_t* frames, int* skippedPackets,
                                const std::atomic<bool>& cancelled, const std::function<void(uint64_t)>& playable)
{
    const QV_AudioStreamBasicDescription client = reader.clientDataFormat();
    const int channels = int(client.mChannelsPerFrame);
    const int64_t estimate = int64_t(reader.estimatedClientFrames());
    if (segmentCount < 2 || estimate <= 0 || int64_t(store.capacityFrames) < estimate)
        return false;

    // Segment 0 decodes from the start; its first frame's stamp is where every position counts from.
    auto firstDecoder = std::make_unique<QV_AudioDecoder>(); // the caller keeps it for later segments
    QV_AudioDecoder& first = *firstDecoder;
    std::unique_ptr<AVFrame, FrameDeleter> firstFrame(av_frame_alloc());
    bool finished = false;
    if (!firstFrame || first.openSameFile(reader.decoder()) != QVStatus::noErr)
        return false;
    first.readPcmFromFile(); // PCM: straight from the file's bytes where it can
    if (first.nextFrame(firstFrame.get(), &finished) != QVStatus::noErr || finished ||
        firstFrame->pts == AV_NOPTS_VALUE)
        return false;
    const int64_t origin = firstFrame->pts;

    QV_SampleConverter probe;
    const AVCodecContext* codec = first.codecContext();
    if (probe.configure(codec->ch_layout, codec->sample_fmt, codec->sample_rate, channels, int(client.mSampleRate)) !=
        QVStatus::noErr)
        return false;
    const int64_t checkFrames = kJoinCheckFrames;
    std::vector<Segment> segments;
    try {
        segments = planSegments(segmentCount, estimate, probe.inputStep(), probe.outputStep(), probe.resamples(),
                                channels, checkFrames);
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::atomic<bool> abort{false};
    std::unique_ptr<QV_SeekPoints> points;
    if (QV_SeekPoints::neededFor(first))
        points = std::make_unique<QV_SeekPoints>(int64_t(first.durationSeconds() * first.sampleRate()));
    // Segments after the first go to whichever thread is free next.
    std::atomic<size_t> nextSegment{1};
    const AVCodecID codecId = first.codecID();
    // A thread keeps a decoder that reads PCM straight from the file for its next segment: a seek
    // is all that takes, where opening another costs more than reading a segment.
    const auto runSegment = [&](size_t k, std::unique_ptr<QV_AudioDecoder>& kept) {
        Segment& seg = segments[k];
        try {
            const int64_t seekTo = seg.feedStart - decoderPrerollFor(codecId);
            // A thread keeps its decoder from one segment to the next: the seek empties it and
            // the pre-roll rebuilds its state, as in a decoder just opened. AAC's twin needs a
            // decoder whose noise generator starts where a fresh one's does.
            bool opened = kept && codecId != AV_CODEC_ID_AAC;
            if (!opened) {
                kept = std::make_unique<QV_AudioDecoder>();
                opened = kept->openSameFile(reader.decoder()) == QVStatus::noErr;
                if (opened)
                    kept->readPcmFromFile(); // PCM: straight from the file's bytes where it can
            }
            QV_AudioDecoder& decoder = *kept;
            if (opened && points)
                points->placeSeekPoints(decoder, seekTo, origin);
            if (!opened || decoder.seekBackwardTo(seekTo, origin) != QVStatus::noErr ||
                (decoder.codecID() == AV_CODEC_ID_AAC && !decoder.startNoiseTwin())) {
                abort.store(true);
                return;
            }
            seg.ok = SegmentRun(reader, store, seg, abort, cancelled, origin).run(decoder, nullptr);
        } catch (const std::exception&) {
            seg.ok = false;
            abort.store(true);
        }
    };
    const auto takeSegments = [&](std::unique_ptr<QV_AudioDecoder> kept) {
        while (!abort.load(std::memory_order_relaxed) && !cancelled.load(std::memory_order_relaxed)) {
            const size_t k = nextSegment.fetch_add(1);
            if (k >= segments.size())
                return;
            runSegment(k, kept);
        }
    };
    CoreClaims cores;
    cores.claimCurrent();
    std::vector<std::thread> threads;
    // Every thread started is joined, whatever happens here: the segments write into the store.
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            for (std::thread& t : threads)
                if (t.joinable())
                    t.join();
        }
    } joiner{threads};
    try {
        const int helpers = threadsFor(segmentCount, threadCount) - 1;
        threads.reserve(size_t(helpers));
        for (int i = 0; i < helpers; ++i)
            threads.emplace_back([&, collects = i == 0 && points] {
                cores.claimOrMove(); // each thread of the load on a core of its own
                qvLowerCurrentThreadPriority(); // playback must never wait behind a decode
                if (collects) // ahead of the segments that wait for its points
                    points->collect(reader.decoder(), abort, cancelled);
                takeSegments(nullptr);
            });
    } catch (const std::exception&) { // no thread or no memory to start one: decode serially
        abort.store(true);
        return false;
    }
    // The caller decodes from the start (what plays first), then helps with what is left.
    segments[0].ok =
        SegmentRun(reader, store, segments[0], abort, cancelled, origin, &playable).run(first, firstFrame.get());
    takeSegments(std::move(firstDecoder));
    for (std::thread& t : threads)
        t.join();

    const bool allOk = std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.ok; });
    if (!allOk || !joinsMatch(segments, store, channels, segments.back().endFrame))
        return false;
    *frames = uint64_t(segments.back().endFrame);
    *skippedPackets = 0;
    for (const Segment& s : segments)
        *skippedPackets += s.skippedPackets;
    return true;
}
