#pragma once
// The song as one channel, mixed on reading: the analysis never copies the whole song to mix it
// (a five-minute copy would cost 53 MB and as long as half the analysis).
#include "practice/analysis/QV_AnalysisInput.h"

#include <cstddef>
#include <vector>

class QV_MonoView {
public:
    explicit QV_MonoView(const QV_AnalysisInput& input)
        : _channels(input.channels.data()), _count(input.channels.size()), _frames(size_t(input.frames)),
          _scale(_count ? 1.0f / float(_count) : 0.0f)
    {
    }
    explicit QV_MonoView(const std::vector<float>& mono) : _single(mono.data()), _channels(&_single), _count(1), _frames(mono.size()) {}
    QV_MonoView(const QV_MonoView& other)
        : _single(other._single), _channels(other._count == 1 && other._channels == &other._single ? &_single : other._channels),
          _count(other._count), _frames(other._frames), _scale(other._scale)
    {
    }
    QV_MonoView& operator=(const QV_MonoView&) = delete;

    size_t size() const { return _frames; }
    float operator[](size_t i) const
    {
        if (_count == 1)
            return _channels[0][i] * _scale;
        float sum = 0;
        for (size_t c = 0; c < _count; ++c)
            sum += _channels[c][i];
        return sum * _scale;
    }

private:
    const float* _single = nullptr;
    const float* const* _channels;
    size_t _count;
    size_t _frames;
    float _scale = 1.0f;
};
