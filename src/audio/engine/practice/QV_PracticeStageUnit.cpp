/*
 * Plays the input through a part filter and puts clicks before the song or between its repeats.
 * Each render() call fills its buffers in order: the tail of an ended repeat, the clicks, song
 * frames pulled ahead, then fresh input. The setters leave their values in atomics, which the
 * render path picks up. After loopWrappedIntoCountIn(), render() measures the tail once its pulls
 * are done, plays it out, and lets the upstream go near the end of the clicks. initialize() must
 * run first, since it makes the click sounds and the held buffers.
 */
#include "audio/engine/practice/QV_PracticeStageUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;

// A sine under an exponential decay with a time constant of 5 ms: after 5 ms the envelope is at
// about 0.37, after 25 ms below 0.01. Entry 0 is sin 0, so the click starts from silence without a
// step.
std::vector<float> ping(double hz)
{
    std::vector<float> sound(QV_PracticeStageUnit::kClickFrames);
    for (size_t i = 0; i < sound.size(); ++i) {
        const double t = double(i) / kRate;
        sound[i] = float(std::exp(-t / 0.005) * std::sin(2 * M_PI * hz * t));
    }
    return sound;
}
} // namespace

QV_Status QV_PracticeStageUnit::initialize()
{
    _accent = ping(2000);
    _click = ping(1500);
    // The pulls of one count-in add up to at most kStartUpFrames, so they fit; allocating here
    // keeps pullAhead() from having to.
    for (auto& held : _held)
        held.assign(kStartUpFrames + kMaximumFramesPerSlice, 0.0f);
    _initialized = true;
    return QVStatus::noErr;
}

QV_Status QV_PracticeStageUnit::setParameter(QV_AudioUnitParameterID, float)
{
    return QV_AudioUnitStatus::invalidParameter; // set through the typed setters
}

QV_Status QV_PracticeStageUnit::getParameter(QV_AudioUnitParameterID, float*) const
{
    return QV_AudioUnitStatus::invalidParameter;
}

void QV_PracticeStageUnit::armCountIn(int clicks, double beatFrames)
{
    // The negated comparison also turns away NaN. A beat shorter than a click would cut each click
    // off at the next one.
    if (clicks <= 0 || !(beatFrames >= kClickFrames))
        return;
    // The beat goes in first and the clicks are stored with release, so startArmedCountIn(), which
    // acquires the clicks, reads the beat that belongs to them.
    _armedBeatFrames.store(beatFrames, std::memory_order_relaxed);
    _armedClicks.store(clicks, std::memory_order_release);
}

void QV_PracticeStageUnit::setRepeatCountIn(int clicks, double songBeatFrames)
{
    _repeatSongBeatFrames.store(songBeatFrames, std::memory_order_relaxed);
    _repeatClicks.store(songBeatFrames > 0 ? std::max(0, clicks) : 0, std::memory_order_relaxed);
}

void QV_PracticeStageUnit::loopWrappedIntoCountIn()
{
    _wrapWaiting = true;
    // Copied now, so that a setting changed while the tail plays does not alter this count-in.
    _repeatClicksNow = _repeatClicks.load(std::memory_order_relaxed);
    _repeatBeatNow = _repeatSongBeatFrames.load(std::memory_order_relaxed);
}

void QV_PracticeStageUnit::startArmedCountIn()
{
    // The exchange leaves 0 behind, so one arming starts one count-in.
    const int clicks = _armedClicks.exchange(0, std::memory_order_acq_rel);
    if (clicks > 0)
        startCountIn(clicks, _armedBeatFrames.load(std::memory_order_relaxed));
}

// After the wrap's pull: what the units still hold of the repeat that ended plays out first.
void QV_PracticeStageUnit::measureRepeatTail()
{
    _wrapWaiting = false;
    double outputFrames = 0, rate = 1;
    // Without the callback the tail is 0 and the rate 1, and the count-in starts at once.
    if (_upstream.songStillHeld)
        _upstream.songStillHeld(_upstream.context, &outputFrames, &rate);
    // A beat of 24,000 song frames at rate 0.5 lasts 48,000 output frames.
    if (rate > 0)
        _repeatBeatNow /= rate; // a beat of the song, in output frames at the new repeat's speed
    _tailLeft = uint64_t(std::llround(std::max(0.0, outputFrames)));
    if (_tailLeft == 0)
        startRepeatCountIn();
}

void QV_PracticeStageUnit::startRepeatCountIn()
{
    _releasePending = true; // the song waits until the count-in lets it go, whatever happens
    // The beat is checked here because dividing by the rate may have made it shorter than a click;
    // then the song goes on without a count-in.
    if (_repeatClicksNow > 0 && _repeatBeatNow >= kClickFrames)
        startCountIn(_repeatClicksNow, _repeatBeatNow);
    else
        releaseUpstream();
}

void QV_PracticeStageUnit::releaseUpstream()
{
    // Called for each slice near the end of a count-in, but the callback runs once per repeat, and
    // not at all for an armed count-in, which leaves the flag unset.
    if (!_releasePending)
        return;
    _releasePending = false;
    if (_upstream.release)
        _upstream.release(_upstream.context);
}

void QV_PracticeStageUnit::startCountIn(int clicks, double beatFrames)
{
    _clicks = clicks;
    _beatFrames = beatFrames;
    _countInDone = 0;
    _heldCount = _heldRead = 0;
    _heardSound = false;
    // The whole length is rounded once, so fractions do not add up over the beats: 3 clicks of
    // 22,050.5 frames give 66,152.
    _countInLeft.store(uint64_t(std::llround(clicks * _beatFrames)), std::memory_order_relaxed);
}

// The count-in's frames [done, done + count) into the buffers at `offset`: silence but where a
// click sounds.
void QV_PracticeStageUnit::writeClicks(uint32_t count, uint32_t offset, QV_AudioBufferList* data)
{
    const float volume = _clickVolume.load(std::memory_order_relaxed);
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
        std::memset(data->mBuffers[b].mData + offset, 0, size_t(count) * sizeof(float));
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t frame = _countInDone + k;
        // With a beat of 24,000.4 frames, beat 1 starts at 24,000, but frame 24,000 still divides
        // to beat 0. Frame 24,001 is the first of beat 1, with `into` at 1; the entry passed over
        // is the silent one.
        const int beat = int(double(frame) / _beatFrames);
        const uint64_t beatStart = uint64_t(std::llround(beat * _beatFrames));
        if (frame < beatStart) // rounding put this frame at the end of the beat before
            continue;
        const uint64_t into = frame - beatStart;
        if (into >= kClickFrames || beat >= _clicks)
            continue;
        const float sample = volume * (beat == 0 ? _accent[into] : _click[into]);
        for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
            data->mBuffers[b].mData[offset + k] = sample;
    }
    // Counts on across slices, so a click cut by the end of one slice continues in the next.
    _countInDone += count;
}

// Pulls `frames` frames of the input during the count-in's last frames: the time-pitch unit's
// start-up silence is dropped, sound from the first that comes is kept for after the count-in.
QV_Status QV_PracticeStageUnit::pullAhead(QV_AudioUnitRenderActionFlags* flags, const QV_AudioTimeStamp* stamp, uint32_t frames)
{
    frames = std::min<uint32_t>(frames, uint32_t(_held[0].size()) - _heldCount);
    if (frames == 0)
        return QVStatus::noErr;
    QV_AudioBufferList list;
    list.mNumberBuffers = 2;
    for (uint32_t b = 0; b < 2; ++b) {
        list.mBuffers[b].mData = _held[b].data() + _heldCount;
        list.mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    }
    if (QV_Status s = pullInput(flags, stamp, frames, &list))
        return s;
    if (!_heardSound)
        for (uint32_t i = 0; i < frames && !_heardSound; ++i)
            _heardSound = list.mBuffers[0].mData[i] != 0.0f || list.mBuffers[1].mData[i] != 0.0f;
    // A pull with any nonzero sample is kept whole, its leading zeros included. A silent one
    // leaves _heldCount at 0, so the next pull overwrites it.
    if (_heardSound)
        _heldCount += frames;
    return QVStatus::noErr;
}

// Plays what was pulled ahead into the buffers at `offset`; returns the frames played.
uint32_t QV_PracticeStageUnit::playHeld(uint32_t frames, uint32_t offset, QV_AudioBufferList* data)
{
    // May be fewer than asked for; render() pulls the rest from the input.
    const uint32_t n = std::min(frames, _heldCount - _heldRead);
    for (uint32_t b = 0; b < std::min<uint32_t>(2, data->mNumberBuffers); ++b)
        std::memcpy(data->mBuffers[b].mData + offset, _held[b].data() + _heldRead, size_t(n) * sizeof(float));
    _heldRead += n;
    if (_heldRead == _heldCount)
        _heldRead = _heldCount = 0;
    return n;
}

QV_Status QV_PracticeStageUnit::pullInto(QV_AudioUnitRenderActionFlags* flags, const QV_AudioTimeStamp* stamp, uint32_t frames,
                                         uint32_t offset, QV_AudioBufferList* data)
{
    // The offset goes into a copy, so the caller's buffer pointers stay at the start of the slice.
    QV_AudioBufferList rest = *data;
    for (uint32_t b = 0; b < rest.mNumberBuffers; ++b) {
        rest.mBuffers[b].mData += offset;
        rest.mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    }
    return pullInput(flags, stamp, frames, &rest);
}

void QV_PracticeStageUnit::filterSong(uint32_t from, uint32_t count, QV_AudioBufferList* data)
{
    if (count == 0)
        return;
    // Taken only when there are song frames to filter; an unchanged mode keeps the filter's
    // history from slice to slice.
    _filter.setMode(partMode(), kRate);
    if (_filter.mode() != QV_PartMode::off && data->mNumberBuffers >= 2)
        _filter.process(data->mBuffers[0].mData + from, data->mBuffers[1].mData + from, count);
}

QV_Status QV_PracticeStageUnit::render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                                       uint32_t frames, QV_AudioBufferList* data)
{
    if (takeResetRequest()) {
        _filter.reset();
        // A seek ends the wait for a repeat's count-in: the song goes on from its new place.
        _wrapWaiting = false;
        _tailLeft = 0;
    }
    startArmedCountIn();
    uint32_t done = 0;
    if (_tailLeft) {
        // The last sound of the repeat before a count-in between repeats.
        done = uint32_t(std::min<uint64_t>(frames, _tailLeft));
        if (QV_Status s = pullInto(actionFlags, timeStamp, done, 0, data))
            return s;
        filterSong(0, done, data);
        _tailLeft -= done;
        // With a tail of 700 frames and slices of 512, the second slice plays the last 188 and its
        // clicks begin at frame 188, because the block below reads the count set here.
        if (!_tailLeft)
            startRepeatCountIn();
    }
    if (const uint64_t left = _countInLeft.load(std::memory_order_relaxed); left && done < frames) {
        const uint32_t count = uint32_t(std::min<uint64_t>(frames - done, left));
        writeClicks(count, done, data);
        // The part of these frames that lies in the count-in's last kStartUpFrames.
        const uint64_t after = left - count;
        // With `left` 100 frames above kStartUpFrames and a count of 512, `after` is 412 below it,
        // so 412 frames are pulled ahead. The release comes first, as the song waits for it.
        if (after < kStartUpFrames) {
            releaseUpstream();
            const uint32_t ahead = uint32_t(std::min<uint64_t>(count, kStartUpFrames - after));
            if (QV_Status s = pullAhead(actionFlags, timeStamp, ahead))
                return s;
        }
        _countInLeft.store(after, std::memory_order_relaxed);
        done += count;
    }
    const uint32_t songFrom = done;
    if (done < frames && _heldCount > _heldRead)
        done += playHeld(frames - done, done, data);
    if (done < frames && !_countInLeft.load(std::memory_order_relaxed))
        if (QV_Status s = pullInto(actionFlags, timeStamp, frames - done, done, data))
            return s;
    // Held frames were stored unfiltered and pass the filter here, in playing order with the fresh
    // ones; the clicks before songFrom stay out of it.
    filterSong(songFrom, frames - songFrom, data);
    // Comes after this slice's pulls, so the measured tail is what remains to be played from the
    // next slice on.
    if (_wrapWaiting)
        measureRepeatTail();
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
        data->mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    return QVStatus::noErr;
}
