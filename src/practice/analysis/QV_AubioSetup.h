#pragma once
// aubio builds its FFT plans with FFTW, whose planner must not run on two threads at once; every
// aubio object the analysis makes or frees is made or freed under this lock (its use is free).
#include <mutex>

namespace QVAubioSetup {
std::mutex& planLock();
}
