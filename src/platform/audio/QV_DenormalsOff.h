#pragma once
// Sets flush-to-zero and denormals-are-zero for the current thread while it lives, and puts the
// previous mode back afterwards. Without it the equalizer's filters run about a hundred times
// slower on the fading tail of a song, where their state decays into denormal numbers.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

class QV_DenormalsOff {
public:
    QV_DenormalsOff() : _saved(_mm_getcsr()) { _mm_setcsr(_saved | 0x8040); } // FTZ | DAZ
    ~QV_DenormalsOff() { _mm_setcsr(_saved); }
    QV_DenormalsOff(const QV_DenormalsOff&) = delete;
    QV_DenormalsOff& operator=(const QV_DenormalsOff&) = delete;

private:
    unsigned _saved;
};
#else
class QV_DenormalsOff {};
#endif
