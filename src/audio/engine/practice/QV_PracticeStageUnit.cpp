#include "audio/engine/practice/QV_PracticeStageUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kRate = 44100;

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

QV_Status QV_PracticeStageUnit::render(QV_AudioUnitRenderActionFlags* actionFlags, const QV_AudioTimeStamp* timeStamp,
                                       uint32_t frames, QV_AudioBufferList* data)
{
    if (takeResetRequest())
        _filter.reset();
    startArmedCountIn();
    uint32_t held = 0;
    if (const uint64_t left = _countInLeft.load(std::memory_order_relaxed)) {
        held = uint32_t(std::min<uint64_t>(frames, left));
        writeClicks(held, 0, data);
        _countInLeft.store(left - held, std::memory_order_relaxed);
    }
    if (held < frames) {
        // The song's part of the call, pulled into the buffers past the clicks.
        QV_AudioBufferList rest = *data;
        for (uint32_t b = 0; b < rest.mNumberBuffers; ++b) {
            rest.mBuffers[b].mData += held;
            rest.mBuffers[b].mDataByteSize = (frames - held) * uint32_t(sizeof(float));
        }
        if (QV_Status s = pullInput(actionFlags, timeStamp, frames - held, &rest))
            return s;
        _filter.setMode(partMode(), kRate);
        if (_filter.mode() != QV_PartMode::off && data->mNumberBuffers >= 2)
            _filter.process(rest.mBuffers[0].mData, rest.mBuffers[1].mData, frames - held);
    }
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
        data->mBuffers[b].mDataByteSize = frames * uint32_t(sizeof(float));
    return QVStatus::noErr;
}
