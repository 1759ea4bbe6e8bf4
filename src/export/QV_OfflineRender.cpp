/*
 * Turns a range of stored frames into output blocks for a sink, in steps of at most kBlock frames.
 * render() clips the range to a Span, equalize() rewrites those samples where they lie, and then
 * either stretch() or a plain copy loop reads them back. The equalizer must cover the whole range
 * first, because the stretcher goes over the same samples twice, once to study and once to
 * process. All passes share one progress scale and poll the same cancel flag before each block.
 */
#include "export/QV_OfflineRender.h"

#include "platform/audio/QV_GraphicEQUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using RubberBand::RubberBandStretcher;

constexpr uint32_t kBlock = QV_AudioUnit::kMaximumFramesPerSlice;
// Shares of the whole work, for the progress shown: the equalizer is quick, the study reads the
// passage once, the stretch itself is most of it.
constexpr double kEqShare = 0.05, kStudyShare = 0.15;

// A range of the store, end exclusive. It only refers to the store, which must outlive it, and
// writes through at() change the stored samples.
struct Span {
    QV_SampleStore& store;
    uint64_t start;
    uint64_t end;
    uint32_t channels() const { return store.channelCount(); }
    // Pointers to the frames from `frame` on, one per channel.
    std::array<float*, QV_SampleStore::kMaxChannels> at(uint64_t frame) const
    {
        // Slots beyond the channel count stay null.
        std::array<float*, QV_SampleStore::kMaxChannels> p{};
        for (uint32_t ch = 0; ch < channels(); ++ch)
            p[ch] = store.channelBuffers[ch].get() + frame;
        return p;
    }
};

// The input is already where the equalizer renders: its render callback has nothing to add.
QV_Status inputInPlace(void*, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t, uint32_t,
                       QV_AudioBufferList*)
{
    return QVStatus::noErr;
}

// Returns false only when cancelled. The samples are overwritten, so a cancelled run leaves the
// earlier blocks equalized, and a second run over the same range would apply the gains again.
bool equalize(const Span& span, const QV_RenderSettings& settings, const QV_OfflineRender::Progress& progress,
              const std::atomic<bool>& cancelled)
{
    // With every gain at zero the unit is bypassed and the samples stay bit for bit as they were.
    if (std::all_of(settings.eqGains.begin(), settings.eqGains.end(), [](float g) { return g == 0.0f; }))
        return true;
    QV_GraphicEQUnit eq;
    eq.initialize();
    for (int band = 0; band < QV_GraphicEQUnit::kBandCount; ++band)
        eq.setParameter(QV_AudioUnitParameterID(band), settings.eqGains[band]);
    eq.settleAtSetGains();
    eq.setRenderCallback(&inputInPlace, nullptr);
    QV_AudioTimeStamp time;
    for (uint64_t frame = span.start; frame < span.end; frame += kBlock) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const uint32_t count = uint32_t(std::min<uint64_t>(kBlock, span.end - frame));
        QV_AudioBufferList list;
        list.mNumberBuffers = span.channels();
        const auto channels = span.at(frame);
        // One mono buffer per channel, pointing straight into the store; the size is in bytes, 4
        // for each float sample.
        for (uint32_t ch = 0; ch < span.channels(); ++ch)
            list.mBuffers[ch] = {1, count * 4, channels[ch]};
        QV_AudioUnitRenderActionFlags flags = 0;
        eq.render(&flags, &time, count, &list);
        // The time stamp runs on from block to block, so the unit sees one continuous stream.
        time.mSampleTime += count;
        progress(kEqShare * double(frame - span.start) / double(span.end - span.start));
    }
    return true;
}

// Hands over the frames the stretcher has ready; false when the sink refused them.
bool retrieveReady(RubberBandStretcher& stretcher, std::vector<std::vector<float>>& out, const QV_OfflineRender::Sink& sink)
{
    std::array<float*, QV_SampleStore::kMaxChannels> p{};
    for (size_t ch = 0; ch < out.size(); ++ch)
        p[ch] = out[ch].data();
    int ready;
    // Loops until nothing is ready, so output larger than the buffers is handed over in several
    // pieces.
    while ((ready = stretcher.available()) > 0) {
        const size_t got = stretcher.retrieve(p.data(), std::min<size_t>(size_t(ready), out[0].size()));
        if (got > 0 && !sink(p.data(), uint32_t(got)))
            return false;
    }
    return true;
}

QV_OfflineRender::Result stretch(const Span& span, const QV_RenderSettings& settings, const QV_OfflineRender::Sink& sink,
                                 const QV_OfflineRender::Progress& progress, const std::atomic<bool>& cancelled)
{
    using Result = QV_OfflineRender::Result;
    // The time ratio is the inverse of the speed: a rate of 0.75 gives 1.333 times the length.
    // Cents become a frequency ratio, so 1200 gives 2.0 and -1200 gives 0.5.
    RubberBandStretcher stretcher(size_t(span.store.audioBufferFormat.mSampleRate), span.channels(),
                                  RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner |
                                      RubberBandStretcher::OptionPitchHighQuality |
                                      RubberBandStretcher::OptionThreadingNever,
                                  1.0 / settings.rate, std::pow(2.0, settings.cents / 1200.0));
    const uint64_t length = span.end - span.start;
    // The length and the largest block are announced before the first study call; no later block
    // exceeds kBlock.
    stretcher.setExpectedInputDuration(size_t(length));
    stretcher.setMaxProcessSize(kBlock);
    for (uint64_t frame = span.start; frame < span.end; frame += kBlock) {
        if (cancelled.load(std::memory_order_relaxed))
            return Result::Cancelled;
        const uint32_t count = uint32_t(std::min<uint64_t>(kBlock, span.end - frame));
        // The last argument is true only for the block that reaches span.end, which tells the
        // stretcher that the input is complete.
        stretcher.study(span.at(frame).data(), count, frame + count >= span.end);
        progress(kEqShare + kStudyShare * double(frame + count - span.start) / double(length));
    }
    // Room for one block at the stretched length plus a margin. It bounds a single retrieve call,
    // not the total output.
    const size_t outRoom = size_t(std::ceil(kBlock / settings.rate)) + 8192;
    std::vector<std::vector<float>> out(span.channels(), std::vector<float>(outRoom));
    // The second pass feeds the same blocks in the same order as the study.
    for (uint64_t frame = span.start; frame < span.end; frame += kBlock) {
        if (cancelled.load(std::memory_order_relaxed))
            return Result::Cancelled;
        const uint32_t count = uint32_t(std::min<uint64_t>(kBlock, span.end - frame));
        stretcher.process(span.at(frame).data(), count, frame + count >= span.end);
        if (!retrieveReady(stretcher, out, sink))
            return Result::SinkFailed;
        // Runs from 0.20 to 1.0; halfway through this pass it reports 0.2 + 0.8 * 0.5 = 0.6.
        progress(kEqShare + kStudyShare + (1.0 - kEqShare - kStudyShare) * double(frame + count - span.start) / double(length));
    }
    // Without threads the last process call has produced everything; take what is left.
    return retrieveReady(stretcher, out, sink) ? Result::Done : Result::SinkFailed;
}

} // namespace

uint64_t QV_OfflineRender::outputFrames(uint64_t inputFrames, double rate)
{
    // Rounded to the nearest frame: 48000 frames at 0.75 give 64000.
    return uint64_t(std::llround(double(inputFrames) / rate));
}

QV_OfflineRender::Result QV_OfflineRender::render(QV_SampleStore& store, uint64_t startFrame, uint64_t endFrame,
                                                  const QV_RenderSettings& settings, const Sink& sink,
                                                  const Progress& progress, const std::atomic<bool>& cancelled)
{
    const uint64_t total = store.totalFrames.load(std::memory_order_relaxed);
    const Span span{store, std::min(startFrame, total), std::min(endFrame, total)};
    // An empty or reversed range, or one wholly past the end, counts as finished without the sink
    // being called.
    if (span.end <= span.start) {
        progress(1.0);
        return Result::Done;
    }
    if (!equalize(span, settings, progress, cancelled))
        return Result::Cancelled;
    if (settings.stretches())
        return stretch(span, settings, sink, progress, cancelled);
    // Without stretching, the sink receives pointers into the store itself, so this path needs no
    // output buffers.
    for (uint64_t frame = span.start; frame < span.end; frame += kBlock) {
        if (cancelled.load(std::memory_order_relaxed))
            return Result::Cancelled;
        const uint32_t count = uint32_t(std::min<uint64_t>(kBlock, span.end - frame));
        if (!sink(span.at(frame).data(), count))
            return Result::SinkFailed;
        progress(kEqShare + (1.0 - kEqShare) * double(frame + count - span.start) / double(span.end - span.start));
    }
    return Result::Done;
}
