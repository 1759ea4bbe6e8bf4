#include "platform/audio/QV_TimePitchUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using RubberBand::RubberBandStretcher;

namespace {
constexpr double kSampleRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;
constexpr int kMaxFeedRounds = 256; // a stretcher that never delivers cannot hang the thread
} // namespace

QV_TimePitchUnit::QV_TimePitchUnit() = default;
QV_TimePitchUnit::~QV_TimePitchUnit() = default;

QV_Status QV_TimePitchUnit::initialize()
{
    // Everything the audio thread will touch is allocated here, before playback.
    _stretcher = std::make_unique<RubberBandStretcher>(
        size_t(kSampleRate), size_t(kChannels),
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner);
    _stretcher->setMaxProcessSize(kMaxPull);
    for (int ch = 0; ch < kChannels; ++ch) {
        _ring[ch].assign(kRingFrames, 0.0f);
        _scratch[ch].assign(kMaxPull, 0.0f);
        _dryOut[ch].assign(kMaximumFramesPerSlice, 0.0f);
        _wetOut[ch].assign(kMaximumFramesPerSlice, 0.0f);
    }
    warmUp();
    // The start pad depends on the ratios; the largest of the ones a user plays at is wanted
    // as pre-roll (more than the stretcher takes does no harm).
    for (double pitch : {1.0, 0.5, 2.0}) {
        _stretcher->setPitchScale(pitch);
        for (double timeRatio : {1.0, 2.0, 4.0}) {
            _stretcher->setTimeRatio(timeRatio);
            _startPad = std::max(_startPad, uint32_t(_stretcher->getPreferredStartPad()));
        }
    }
    _stretcher->setTimeRatio(1.0);
    _stretcher->setPitchScale(1.0);
    clearForReset();
    _initialized = true;
    return QVStatus::noErr;
}

void QV_TimePitchUnit::warmUp()
{
    // The stretcher's resampler grows its tables the first time it meets a ratio that needs
    // more room, and never shrinks them. Taking it once through the extremes of both ranges
    // (and ratios with long fractions) here makes every later change of speed or pitch on the
    // audio thread allocation-free.
    const double pitches[] = {4.0 - 3.1e-7, 0.25 + 1.7e-8, 4.0, 0.25, 1.0 / std::sqrt(2.0), std::sqrt(3.0), 1.0};
    const double rates[] = {1.0 / std::sqrt(5.0), 1.0};
    float* in[kChannels] = {_scratch[0].data(), _scratch[1].data()};
    float* sink[kChannels] = {_wetOut[0].data(), _wetOut[1].data()};
    for (auto& s : _scratch)
        std::fill(s.begin(), s.end(), 0.0f);
    auto run = [&](double timeRatio, double pitchScale) {
        _stretcher->setTimeRatio(timeRatio);
        _stretcher->setPitchScale(pitchScale);
        for (int block = 0; block < 4; ++block) {
            _stretcher->process(in, 1024, false);
            while (_stretcher->available() > 0)
                _stretcher->retrieve(sink, std::min<size_t>(size_t(_stretcher->available()), kMaximumFramesPerSlice));
        }
    };
    for (double rate : rates)
        for (double pitch : pitches)
            run(1.0 / rate, pitch);
    _stretcher->reset();
    _stretcher->setTimeRatio(1.0);
    _stretcher->setPitchScale(1.0);
}

QV_Status QV_TimePitchUnit::setParameter(QV_AudioUnitParameterID id, float value)
{
    if (id == kRateParameter && value >= kMinRate && value <= kMaxRate) {
        _rate.store(value, std::memory_order_relaxed);
        return QVStatus::noErr;
    }
    if (id == kPitchParameter && value >= kMinPitchCents && value <= kMaxPitchCents) {
        _pitchCents.store(value, std::memory_order_relaxed);
        return QVStatus::noErr;
    }
    return QV_AudioUnitStatus::invalidParameter;
}

QV_Status QV_TimePitchUnit::getParameter(QV_AudioUnitParameterID id, float* value) const
{
    if (id == kRateParameter)
        *value = _rate.load(std::memory_order_relaxed);
    else if (id == kPitchParameter)
        *value = _pitchCents.load(std::memory_order_relaxed);
    else
        return QV_AudioUnitStatus::invalidParameter;
    return QVStatus::noErr;
}

bool QV_TimePitchUnit::wantsBypass() const
{
    return _rate.load(std::memory_order_relaxed) == 1.0f && _pitchCents.load(std::memory_order_relaxed) == 0.0f;
}

uint32_t QV_TimePitchUnit::wantedPrerollFrames() const
{
    return wantsBypass() ? 0 : _startPad;
}

double QV_TimePitchUnit::heldInputFrames() const
{
    const double next = _mode.load(std::memory_order_relaxed) == Mode::bypass ? double(_dryRead) : _outputPos;
    return std::clamp(double(_pulled) - next, 0.0, double(_pulled));
}

void QV_TimePitchUnit::clearForReset()
{
    // Nothing from before the reset may be heard again: the ring's history counts as silence
    // and the stretcher starts from scratch.
    _pulled = _dryRead = _stretchRead = 0;
    _outputPos = 0;
    _fadeLeft = 0;
    _starting = false;
    _toDrop = 0;
    for (auto& ring : _ring)
        std::fill(ring.begin(), ring.end(), 0.0f);
    _warming = false;
    _mode.store(Mode::bypass, std::memory_order_relaxed);
    takePreroll();
    if (_stretcher && !wantsBypass()) {
        // Primed with the song before the position where there is pre-roll, silence before that.
        primeFrom(_pulled);
        _mode.store(Mode::stretch, std::memory_order_relaxed);
        _starting = true;
    }
}

// After a seek the engine plays from a little before the position; that part is only for the
// stretcher's start pad and is never heard.
void QV_TimePitchUnit::takePreroll()
{
    const uint32_t preroll = std::min(_preroll, kRingFrames / 2);
    _preroll = 0;
    if (!_initialized)
        return;
    constexpr uint32_t kPrerollPull = 512; // the engine's end-of-song test counts in calls
    while (_pulled < preroll && !_upstreamFailed)
        pullUpstream(std::min<uint32_t>(kPrerollPull, uint32_t(preroll - _pulled)));
    _dryRead = _stretchRead = _pulled;
    _outputPos = double(_pulled);
}

// Takes `frames` of the stretcher's output; the input position they stand for moves on by the
// rate for each.
uint32_t QV_TimePitchUnit::retrieveOutput(float* const* out, uint32_t frames)
{
    const size_t got = _stretcher->retrieve(out, frames);
    _outputPos += double(got) * double(_appliedRate);
    return uint32_t(got);
}

void QV_TimePitchUnit::applySettings()
{
    const float rate = _rate.load(std::memory_order_relaxed);
    const float pitch = _pitchCents.load(std::memory_order_relaxed);
    if (rate != _appliedRate) {
        _stretcher->setTimeRatio(1.0 / double(rate));
        _appliedRate = rate;
    }
    if (pitch != _appliedPitch) {
        _stretcher->setPitchScale(std::pow(2.0, double(pitch) / 1200.0));
        _appliedPitch = pitch;
    }
}

void QV_TimePitchUnit::readRing(uint64_t from, uint32_t frames, float* const* out) const
{
    for (int ch = 0; ch < kChannels; ++ch) {
        const std::vector<float>& ring = _ring[ch];
        for (uint32_t i = 0; i < frames; ++i) {
            const uint64_t frame = from + i;
            // Frames not (or no longer) in the ring read as silence.
            const bool held = frame < _pulled && _pulled - frame <= kRingFrames;
            out[ch][i] = held ? ring[frame % kRingFrames] : 0.0f;
        }
    }
}

bool QV_TimePitchUnit::pullUpstream(uint32_t frames)
{
    QV_AudioBufferList list;
    list.mNumberBuffers = kChannels;
    for (int ch = 0; ch < kChannels; ++ch)
        list.mBuffers[ch] = {1, uint32_t(frames * sizeof(float)), _scratch[ch].data()};
    if (pullInput(_flags, _timeStamp, frames, &list) != QVStatus::noErr) {
        _upstreamFailed = true;
        return false;
    }
    for (int ch = 0; ch < kChannels; ++ch)
        for (uint32_t i = 0; i < frames; ++i)
            _ring[ch][(_pulled + i) % kRingFrames] = _scratch[ch][i];
    _pulled += frames;
    return true;
}

void QV_TimePitchUnit::primeFrom(uint64_t position)
{
    // The stretcher starts over, primed with the input just before `position` (silence where
    // there is none), so its first output continues from there.
    _stretcher->reset();
    _appliedRate = _appliedPitch = -1e9f;
    applySettings();
    size_t pad = _stretcher->getPreferredStartPad();
    uint64_t padFrom = position >= pad ? position - pad : 0;
    size_t zeros = pad - size_t(position - padFrom);
    float* in[kChannels] = {_scratch[0].data(), _scratch[1].data()};
    while (zeros > 0) {
        const uint32_t n = uint32_t(std::min<size_t>(zeros, kMaxPull));
        for (auto& s : _scratch)
            std::fill(s.begin(), s.begin() + n, 0.0f);
        _stretcher->process(in, n, false);
        zeros -= n;
    }
    while (padFrom < position) {
        const uint32_t n = uint32_t(std::min<uint64_t>(position - padFrom, kMaxPull));
        readRing(padFrom, n, in);
        _stretcher->process(in, n, false);
        padFrom += n;
    }
    _stretchRead = position;
    _outputPos = double(position);
    _toDrop = uint32_t(_stretcher->getStartDelay());
}

void QV_TimePitchUnit::beginWarming()
{
    // Leaving the bypass: the dry path keeps playing while the stretcher is primed a little per
    // call; once it has caught up with the dry path the two crossfade.
    primeFrom(_dryRead);
    _warmOrigin = _dryRead;
    _warmDiscarded = 0;
    _warming = true;
}

bool QV_TimePitchUnit::warmStep(uint32_t frames)
{
    applySettings();
    float* sink[kChannels] = {_scratch[0].data(), _scratch[1].data()};
    uint32_t fed = 0;
    for (int round = 0; round < kMaxFeedRounds && !_upstreamFailed; ++round) {
        dropStartDelay();
        if (_toDrop == 0) {
            // Output frame j of the stretcher stands for input frame origin + j x rate: throw
            // away what lies before the point the dry path has reached.
            const uint64_t behind = _dryRead > _warmOrigin ? _dryRead - _warmOrigin : 0;
            const uint64_t discard = uint64_t(double(behind) / double(_appliedRate));
            while (_warmDiscarded < discard && _stretcher->available() > 0) {
                const uint32_t n = uint32_t(std::min<uint64_t>({uint64_t(_stretcher->available()), discard - _warmDiscarded, kMaxPull}));
                retrieveOutput(sink, n);
                _warmDiscarded += n;
            }
            if (_warmDiscarded >= discard && _stretcher->available() >= int(frames))
                return true;
        }
        if (fed >= kStartFeedPerCall)
            break;
        // The stretcher may ask for very little while it holds unprocessed input; feed at least
        // a slice so the catching up always outpaces the dry path.
        const uint32_t n = uint32_t(std::clamp<size_t>(_stretcher->getSamplesRequired(), 256, kStartFeedPerCall));
        feedStretcher(n);
        fed += n;
    }
    return false;
}

void QV_TimePitchUnit::leaveStretch()
{
    // The dry path takes over where the stretcher's output is: its consumed input less what it
    // still holds (its delay plus the output not yet taken), counted in input frames.
    _dryRead = uint64_t(std::clamp(std::llround(_outputPos), 0LL, (long long)_stretchRead));
    if (_pulled - _dryRead > kRingFrames - kMaxPull)
        _dryRead = _pulled - (kRingFrames - kMaxPull);
    _fadeLeft = kFadeFrames;
    _fadingToDry = true;
}

void QV_TimePitchUnit::renderDry(uint32_t frames, float* const* out)
{
    // The bypass delay stays what it is: every call pulls as many frames as it plays.
    if (!pullUpstream(frames))
        return;
    readRing(_dryRead, frames, out);
    _dryRead += frames;
}

void QV_TimePitchUnit::feedStretcher(uint32_t frames)
{
    if (_stretchRead + frames > _pulled && !pullUpstream(uint32_t(_stretchRead + frames - _pulled)))
        return;
    float* in[kChannels] = {_scratch[0].data(), _scratch[1].data()};
    readRing(_stretchRead, frames, in);
    _stretcher->process(in, frames, false);
    _stretchRead += frames;
}

void QV_TimePitchUnit::dropStartDelay()
{
    float* sink[kChannels] = {_scratch[0].data(), _scratch[1].data()};
    while (_toDrop > 0 && _stretcher->available() > 0) {
        const uint32_t n = std::min<uint32_t>({uint32_t(_stretcher->available()), _toDrop, kMaxPull});
        _stretcher->retrieve(sink, n);
        _toDrop -= n;
    }
}

bool QV_TimePitchUnit::primeGradually(uint32_t frames)
{
    // After a reset the stretcher needs a few thousand frames before its first output. They are
    // fed in the first call, so the position is heard at once; a stretcher that still holds
    // back (an extreme ratio) is fed more on the next calls, which play silence meanwhile.
    uint32_t fed = 0;
    for (int round = 0; round < kMaxFeedRounds && fed < kPrimeFeedLimit && !_upstreamFailed; ++round) {
        dropStartDelay();
        if (_toDrop == 0 && _stretcher->available() >= int(frames))
            break;
        const uint32_t n = uint32_t(std::clamp<size_t>(_stretcher->getSamplesRequired(), 1, kMaxPull));
        feedStretcher(n);
        fed += n;
    }
    dropStartDelay();
    _starting = !(_toDrop == 0 && _stretcher->available() >= int(frames));
    return !_starting;
}

void QV_TimePitchUnit::renderStretched(uint32_t frames, float* const* out)
{
    applySettings();
    if (_starting && !primeGradually(frames)) {
        for (int ch = 0; ch < kChannels; ++ch)
            std::fill(out[ch], out[ch] + frames, 0.0f);
        return;
    }
    uint32_t done = 0;
    for (int round = 0; done < frames && round < kMaxFeedRounds && !_upstreamFailed; ++round) {
        int available = _stretcher->available();
        if (available > 0 && _toDrop > 0) {
            const uint32_t n = std::min<uint32_t>({uint32_t(available), _toDrop, kMaxPull});
            float* sink[kChannels] = {_scratch[0].data(), _scratch[1].data()};
            _stretcher->retrieve(sink, n);
            _toDrop -= n;
            continue;
        }
        if (available > 0) {
            const uint32_t n = std::min<uint32_t>(uint32_t(available), frames - done);
            float* dst[kChannels] = {out[0] + done, out[1] + done};
            done += retrieveOutput(dst, n);
            continue;
        }
        size_t required = _stretcher->getSamplesRequired();
        feedStretcher(uint32_t(std::clamp<size_t>(required, 1, kMaxPull)));
    }
    for (int ch = 0; ch < kChannels; ++ch)
        std::fill(out[ch] + done, out[ch] + frames, 0.0f);
}

QV_Status QV_TimePitchUnit::render(QV_AudioUnitRenderActionFlags* actionFlags,
                                   const QV_AudioTimeStamp* timeStamp, uint32_t frames,
                                   QV_AudioBufferList* data)
{
    if (!_initialized)
        return QV_AudioUnitStatus::uninitialized;
    if (frames > kMaximumFramesPerSlice || data->mNumberBuffers < kChannels)
        return QV_AudioUnitStatus::tooManyFramesToProcess;
    _flags = actionFlags;
    _timeStamp = timeStamp;
    _upstreamFailed = false;
    if (takeResetRequest())
        clearForReset();

    const bool bypassWanted = wantsBypass();
    const Mode mode = _mode.load(std::memory_order_relaxed);
    if (_fadeLeft == 0) {
        if (mode == Mode::bypass && !bypassWanted && !_warming)
            beginWarming();
        else if (mode == Mode::bypass && bypassWanted)
            _warming = false;
        else if (mode == Mode::stretch && bypassWanted)
            leaveStretch();
    }

    float* out[kChannels] = {data->mBuffers[0].mData, data->mBuffers[1].mData};
    if (_fadeLeft == 0) {
        if (_mode.load(std::memory_order_relaxed) == Mode::bypass) {
            renderDry(frames, out);
            if (_warming && warmStep(frames)) {
                _warming = false;
                _mode.store(Mode::stretch, std::memory_order_relaxed);
                _fadeLeft = kFadeFrames;
                _fadingToDry = false;
            }
        } else {
            renderStretched(frames, out);
        }
    } else {
        float* dry[kChannels] = {_dryOut[0].data(), _dryOut[1].data()};
        float* wet[kChannels] = {_wetOut[0].data(), _wetOut[1].data()};
        renderStretched(frames, wet);
        // During the fade both paths read the same ring; the dry one pulls only what it lacks.
        if (_dryRead + frames > _pulled)
            pullUpstream(uint32_t(_dryRead + frames - _pulled));
        readRing(_dryRead, frames, dry);
        _dryRead += frames;
        for (uint32_t i = 0; i < frames; ++i) {
            const uint32_t step = _fadeLeft > i ? kFadeFrames - (_fadeLeft - i) : kFadeFrames;
            const float t = float(step) / float(kFadeFrames);      // 0 -> 1 over the fade
            const float toDry = _fadingToDry ? t : 1.0f - t;
            for (int ch = 0; ch < kChannels; ++ch)
                out[ch][i] = dry[ch][i] * toDry + wet[ch][i] * (1.0f - toDry);
        }
        _fadeLeft = _fadeLeft > frames ? _fadeLeft - frames : 0;
        if (_fadeLeft == 0 && _fadingToDry)
            _mode.store(Mode::bypass, std::memory_order_relaxed);
    }
    for (int ch = 0; ch < kChannels; ++ch)
        data->mBuffers[ch].mDataByteSize = frames * uint32_t(sizeof(float));
    return _upstreamFailed ? QV_AudioUnitStatus::noConnection : QVStatus::noErr;
}
