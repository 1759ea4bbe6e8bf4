#include "practice/analysis/QV_SongAnalyzer.h"

#include "practice/analysis/QV_MonoSignal.h"
#include "practice/analysis/QV_OnsetDetection.h"
#include "practice/analysis/QV_PitchAnalysis.h"
#include "practice/analysis/QV_TempoTracking.h"

#include <algorithm>
#include <thread>

namespace {
// Quieter than this throughout (-60 dBFS) is silence: nothing is looked for in it.
constexpr double kSilentRms = 1e-3;
} // namespace

QV_SongAnalysis analyseSong(const QV_AnalysisInput& input)
{
    QV_SongAnalysis analysis;
    if (input.frames == 0 || input.channels.empty() || input.sampleRate <= 0)
        return analysis;
    const QV_MonoView mono(input);
    if (QVMonoSignal::rms(mono) < kSilentRms)
        return analysis;

    // The onsets and the pitch at once, each cut into as many parts as there are threads (the
    // two halves keep every thread busy while the other waits on its slowest part); the tempo
    // then on this thread while the pitch finishes.
    const int threads = std::max(1, input.threads);
    QV_PitchResult pitch;
    std::thread pitchThread([&] {
        pitch = analysePitch(QVMonoSignal::decimateByFour(mono, threads), input.sampleRate / 4, threads, input.stop);
    });
    const QV_OnsetDetection detection = detectOnsets(mono, input.sampleRate, threads, input.stop);
    QV_TempoResult tempo = input.stopped() ? QV_TempoResult() : trackTempo(detection, mono.size(), input.sampleRate);
    pitchThread.join();
    if (input.stopped())
        return QV_SongAnalysis();

    analysis.onsetSeconds = detection.onsetSeconds;
    analysis.tempoFound = tempo.found;
    analysis.beatsPerMinute = tempo.beatsPerMinute;
    analysis.beatSeconds = std::move(tempo.beatSeconds);
    analysis.keyFound = pitch.keyFound;
    analysis.keyTonic = pitch.keyTonic;
    analysis.keyIsMinor = pitch.keyIsMinor;
    analysis.tuningFound = pitch.tuningFound;
    analysis.tuningCents = pitch.tuningCents;
    return analysis;
}
