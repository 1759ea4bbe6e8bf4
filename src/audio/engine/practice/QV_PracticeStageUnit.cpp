#include "audio/engine/practice/QV_PracticeStageUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;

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
    if (clicks <= 0 || !(beatFrames >= kClickFrames))
        return;
    _armedBeatFrames.store(beatFrames, std::memory_order_relaxed);
    _armedClicks.store(clicks, std::memory_order_release);
}

void QV_PracticeStageUnit::startArmedCountIn()
{
    const int clicks = _armedClicks.exchange(0, std::memory_order_acq_rel);
    if (clicks <= 0)
        return;
    _clicks = clicks;
    _beatFrames = _armedBeatFrames.load(std::memory_order_relaxed);
    _countInDone = 0;
    _heldCount = _heldRead = 0;
    _heardSound = false;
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
    if (_heardSound)
        _heldCount += frames;
    return QVStatus::noErr;
}

// Plays what was pulled ahead into the buffers at `offset`; returns the frames played.
uint32_t QV_PracticeStageUnit::playHeld(uint32_t frames, uint32_t offset, QV_AudioBufferList* data)
{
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
    QV_AudioBufferList rest = *data;
    for (uint32_t b = 0; b < rest.mNumberBuffers; ++b) {
        rest.mBuffers[b].mData += offset;
        rest.mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    }
    return pullInput(flags, stamp, frames, &rest);
}

QV_Status QV_PracticeStageUnit::render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                                       uint32_t frames, QV_AudioBufferList* data)
{
    if (takeResetRequest())
        _filter.reset();
    startArmedCountIn();
    uint32_t done = 0;
    if (const uint64_t left = _countInLeft.load(std::memory_order_relaxed)) {
        done = uint32_t(std::min<uint64_t>(frames, left));
        writeClicks(done, 0, data);
        // The part of these frames that lies in the count-in's last kStartUpFrames.
        const uint64_t after = left - done;
        if (after < kStartUpFrames) {
            const uint32_t ahead = uint32_t(std::min<uint64_t>(done, kStartUpFrames - after));
            if (QV_Status s = pullAhead(actionFlags, timeStamp, ahead))
                return s;
        }
        _countInLeft.store(after, std::memory_order_relaxed);
    }
    const uint32_t songFrom = done;
    if (done < frames && _heldCount > _heldRead)
        done += playHeld(frames - done, done, data);
    if (done < frames)
        if (QV_Status s = pullInto(actionFlags, timeStamp, frames - done, done, data))
            return s;
    if (songFrom < frames) {
        _filter.setMode(partMode(), kRate);
        if (_filter.mode() != QV_PartMode::off && data->mNumberBuffers >= 2)
            _filter.process(data->mBuffers[0].mData + songFrom, data->mBuffers[1].mData + songFrom, frames - songFrom);
    }
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
        data->mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    return QVStatus::noErr;
}
