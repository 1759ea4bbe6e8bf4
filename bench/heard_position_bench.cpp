// What the user hears after the transport moves, recorded from the null sink's monitor: audio
// from before a seek heard after the play that follows it (pause, seek, play; and a song loaded
// while stopped after another ended), the silence a seek leaves at 75 %, and how far a mark made
// on a heard click lands from that click at 100 % and 50 %.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "support/click_marks.h"
#include "support/sink_recorder.h"
#include "support/stale_audio.h"
#include "support/timed_sink_recorder.h"
#include "support/tone_analysis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
constexpr double kRate = 44100.0;

QV_AudioEngine& engine() { return QV_AudioEngine::shared(); }

void fillStore(double seconds, const std::function<float(uint64_t)>& signal)
{
    const uint64_t frames = uint64_t(seconds * kRate);
    QV_SampleStore& store = engine().store();
    for (int ch = 0; ch < 2; ++ch) {
        store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
        for (uint64_t n = 0; n < frames; ++n)
            store.channelBuffers[ch][n] = signal(n);
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
    store.decodedUpTo.store(frames);
    engine().setTrackHasEnded(false);
    engine().setCurrentFrame(0);
}

void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Milliseconds of the old place's tone at the start of the sound that follows the last silence
// of at least 200 ms in the recording.
double oldToneMsAfterLastSilence(const std::vector<float>& recorded)
{
    const size_t resume = qvtest::soundAfterLastPause(recorded);
    if (resume == 0)
        return -1;
    constexpr size_t kWindow = 220, kStep = 44; // 5 ms windows, 1 ms apart
    size_t old = 0;
    for (size_t at = resume; at + kWindow < recorded.size() && at < resume + 8820; at += kStep) {
        const double low = qvtest::toneAmplitude(recorded.data() + at, kWindow, kRate, 440.0);
        const double high = qvtest::toneAmplitude(recorded.data() + at, kWindow, kRate, 1320.0);
        if (low > high && low > 0.05)
            old = at + kStep - resume;
    }
    return 1000.0 * double(old) / kRate;
}

double staleAudioMsAfterPauseSeekPlay()
{
    fillStore(20, [](uint64_t n) { return qvtest::twoTones(n, 10.0); });
    qvtest::SinkRecorder recorder("a");
    recorder.start();
    idle(2000);
    engine().setCurrentFrame(uint64_t(2 * kRate));
    engine().setIsRunning(true);
    idle(1000);
    engine().setIsRunning(false);
    idle(300);
    engine().setCurrentFrame(uint64_t(12 * kRate));
    idle(300);
    engine().setIsRunning(true);
    idle(700);
    engine().setIsRunning(false);
    idle(300);
    return oldToneMsAfterLastSilence(recorder.stop());
}

double staleAudioMsAfterLoadWhileStopped()
{
    // A song that ends on its own (the output stops from the render thread, with its end still
    // in the server), then another loaded while stopped and played.
    fillStore(2, [](uint64_t n) { return qvtest::twoTones(n, 10.0); });
    qvtest::SinkRecorder recorder("a");
    recorder.start();
    idle(2000);
    engine().setIsRunning(true);
    idle(2500);
    fillStore(5, [](uint64_t n) { return qvtest::twoTones(n + uint64_t(12 * kRate), 0.0); });
    idle(300);
    engine().setIsRunning(true);
    idle(700);
    engine().setIsRunning(false);
    idle(300);
    return oldToneMsAfterLastSilence(recorder.stop());
}

// The longest run of silence (1 ms windows below a tenth of the tone's level) between the first
// and the last sound of the recording, in ms.
double longestSilenceMs(const std::vector<float>& recorded)
{
    const auto span = qvtest::soundingSpan(recorded.data(), recorded.size(), 0.1f);
    if (span.first >= span.last)
        return -1;
    constexpr size_t kWindow = 44;
    size_t run = 0, longest = 0;
    for (size_t at = span.first; at + kWindow <= span.last; at += kWindow) {
        if (qvtest::peakLevel(recorded.data() + at, kWindow) < 0.05)
            longest = std::max(longest, run += kWindow);
        else
            run = 0;
    }
    return 1000.0 * double(longest) / kRate;
}

double seekSilenceMs(float rate)
{
    fillStore(20, [](uint64_t n) { return 0.5f * float(std::sin(2 * M_PI * 440.0 * double(n) / kRate)); });
    engine().setPlaybackRate(rate);
    qvtest::SinkRecorder recorder("a");
    recorder.start();
    idle(2000);
    engine().setCurrentFrame(uint64_t(2 * kRate));
    engine().setIsRunning(true);
    idle(1000);
    double worst = 0;
    for (int seek = 0; seek < 5; ++seek) {
        engine().setCurrentFrame(uint64_t((4 + 2 * seek) * kRate));
        idle(400);
    }
    engine().setIsRunning(false);
    idle(300);
    worst = longestSilenceMs(recorder.stop());
    engine().setPlaybackRate(1.0f);
    return worst;
}

// The median error of a mark made on a heard click, in ms of song.
double markErrorMs(float rate)
{
    constexpr uint64_t kFirst = 22050, kPeriod = 11025; // a click every quarter second
    fillStore(30, [](uint64_t n) { return qvtest::clickTrack(n, kFirst, kPeriod); });
    engine().setPlaybackRate(rate);
    qvtest::TimedSinkRecorder recorder("a");
    if (!recorder.start())
        return -1;
    idle(2000);
    engine().setIsRunning(true);
    std::vector<qvtest::HeardReading> readings;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        readings.push_back({qvtest::steadySeconds(), double(engine().heardFrame())});
        QThread::usleep(500);
    }
    engine().setIsRunning(false);
    idle(200);
    recorder.stop();
    engine().setPlaybackRate(1.0f);
    std::vector<double> errors = qvtest::markErrorsMs(recorder, readings, kFirst, kPeriod);
    if (errors.size() > 4)
        errors.erase(errors.begin(), errors.begin() + 4); // the first clicks, while the start settles
    double mean = 0;
    for (double e : errors)
        mean += e;
    std::fprintf(stderr, "  (%zu clicks at %.0f %%, mean error %+.1f ms)\n", errors.size(), 100.0 * rate,
                 errors.empty() ? 0.0 : mean / double(errors.size()));
    return qvtest::medianAbs(errors);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QV_ComponentRegistry::shared().registerDefaultComponents();
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    if (engine().buildAudioChain() != QVStatus::noErr) {
        std::printf("heard_position_bench: n/a (no sound server)\n");
        return 0;
    }
    const double afterSeek = staleAudioMsAfterPauseSeekPlay();
    const double afterLoad = staleAudioMsAfterLoadWhileStopped();
    std::printf("stale_audio_ms_after_seek: %.1f ms (old audio heard after pause, seek, play: %.1f; after a load "
                "while stopped, then play: %.1f; goal 0)\n",
                std::max(afterSeek, afterLoad), afterSeek, afterLoad);
    std::fflush(stdout);
    std::printf("seek_silence_ms_speed75: %.1f ms (longest silence over five seeks while playing at 75 %%; goal <= 5)\n",
                seekSilenceMs(0.75f));
    std::printf("seek_silence_ms_speed100: %.1f ms (the same at 100 %%)\n", seekSilenceMs(1.0f));
    std::fflush(stdout);
    std::printf("mark_error_ms_speed100: %.1f ms (median distance from a heard click to the heard frame then; goal <= 5)\n",
                markErrorMs(1.0f));
    std::printf("mark_error_ms_speed50: %.1f ms (the same at 50 %%, in ms of song; goal <= 5)\n", markErrorMs(0.5f));
    return 0;
}
