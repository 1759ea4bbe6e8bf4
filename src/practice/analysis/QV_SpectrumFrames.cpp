/*
 * Cuts a mono signal into overlapping Hann-windowed frames, runs each through one aubio FFT and
 * hands the magnitudes to a callback on the calling thread. Hop numbers count from the start of
 * the signal, so separate ranges can be worked on by separate calls, each with its own FFT and
 * buffers. What the calls share is the plan lock, held while aubio objects are made and deleted
 * but not during the transforms.
 */
#include "practice/analysis/QV_SpectrumFrames.h"

#include "practice/analysis/QV_AubioSetup.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

bool QVSpectrumFrames::forEachFrame(const QV_MonoView& mono, int window, int hop, size_t firstHop, size_t endHop,
                                    const std::function<void(size_t h, const float* magnitudes)>& frame,
                                    const std::atomic<bool>* stop)
{
    aubio_fft_t* fft = nullptr;
    fvec_t *in = nullptr, *complex = nullptr;
    {
        std::lock_guard<std::mutex> lock(QVAubioSetup::planLock());
        fft = new_aubio_fft(uint_t(window));
        in = new_fvec(uint_t(window));
        complex = new_fvec(uint_t(window));
    }
    if (fft) {
        std::vector<float> hann(static_cast<size_t>(window)), magnitudes(static_cast<size_t>(window / 2 + 1));
        for (int i = 0; i < window; ++i)
            hann[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * i / window));
        // Whole hops only: 10,000 samples at a hop of 512 give 19 frames, and the last 272 samples
        // end no frame.
        endHop = std::min(endHop, mono.size() / size_t(hop));
        for (size_t h = firstHop; h < endHop && !(stop && stop->load(std::memory_order_relaxed)); ++h) {
            // With a window of 2048 and a hop of 512, frame 0 spans -1536 to 512, and frame 3 is
            // the first without padding.
            const long end = long(h + 1) * hop, start = end - window;
            for (long i = 0; i < window; ++i) {
                const long at = start + i;
                in->data[i] = at >= 0 ? mono[size_t(at)] * hann[size_t(i)] : 0.0f;
            }
            aubio_fft_do_complex(fft, in, complex);
            // aubio's packed layout: real parts at 0..n/2, imaginary parts of bin k at n - k.
            const float* c = complex->data;
            magnitudes[0] = std::fabs(c[0]);
            for (int k = 1; k < window / 2; ++k)
                magnitudes[size_t(k)] = std::sqrt(c[k] * c[k] + c[window - k] * c[window - k]);
            magnitudes[size_t(window / 2)] = std::fabs(c[window / 2]);
            // The same buffer is refilled for the next frame, so a callback that wants to keep the
            // values must copy them.
            frame(h, magnitudes.data());
        }
    }
    std::lock_guard<std::mutex> lock(QVAubioSetup::planLock());
    if (fft)
        del_aubio_fft(fft);
    del_fvec(in);
    del_fvec(complex);
    // The pointer is only compared here, after its object is gone. A run ended by `stop` also
    // returns true.
    return fft != nullptr;
}
