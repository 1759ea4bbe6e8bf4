// How long a user waits for the first sound after picking a song: the time from loadTrackObject
// to the first audible frame at the sound server's null sink, for a 5-minute MP3 and FLAC and a
// 60-minute WAV, against the engine's whole decode of the same file in the same run. A recorder
// on the sink's monitor runs from before the first load, so the null sink's idle start is not
// counted. And how long the window stops answering while the 60-minute song loads and decodes.
//
// Prints: decode_ms_mp3 (the reference), load_call_ms_mp3 (until loadTrackObject returns),
// first_sound_ms_mp3, the same for flac and wav60min, the ratio of each, and
// first_sound_vs_decode_ratio (the larger of the mp3 and flac ones); first_sound_ms_60min_song
// with first_sound_60min_vs_mp3_ratio against first_sound_ms_mp3; and
// window_stall_ms_max_during_load: the longest the main thread went without taking a 1 ms timer
// while the 60-minute song loaded, from loadTrackObject to the end of its decode. Each first-sound
// figure is the median of seven rounds.
#include "audio/QV_AudioController.h"
#include "transport/QV_TransportView.h"
#include "audio/engine/QV_AudioEngine.h"
#include "library/record/QV_TrackRecord.h"
#include "support/audio_fixtures.cpp" // the tests' tone writer (libavcodec), compiled in here
#include "support/temp_home.cpp"
#include "support/sink_sound.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using qvbench::Clock;
using qvbench::msSince;
using qvbench::SinkRecorder;
using qvbench::median;
using qvbench::waitMs;

struct Figures {
    double decodeMs = 0;
    double loadCallMs = 0; // until loadTrackObject returns (decode, display, output started)
    double firstSoundMs = 0;
};

// Alternates the two measurements round by round, so both see the same state of caches and clocks.
Figures measure(QV_AudioController& audio, const QString& path, SinkRecorder& recorder)
{
    constexpr int kRounds = 7;
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    std::vector<double> decode, loadCall, firstSound;
    for (int round = 0; round < kRounds; ++round) {
        audio.emptyPlayer();
        const auto decodeStart = Clock::now();
        engine.loadFileIntoBuffers(path); // the reference: the whole decode into the store
        while (engine.isDecoding())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        decode.push_back(msSince(decodeStart));
        engine.releaseBuffers();
        waitMs(400); // silence at the sink before the next start

        QV_Track track = QV_TrackRecord::create();
        track->setFileURL(QUrl::fromLocalFile(path));
        track->setTitle(QStringLiteral("Bench"));
        const auto start = Clock::now();
        if (audio.loadTrackObject(track, /*startPlaying=*/true) != 0) {
            fprintf(stderr, "first_sound_bench: could not load %s\n", qPrintable(path));
            return {};
        }
        loadCall.push_back(msSince(start));
        if (auto heard = recorder.waitForSound(start, 10000))
            firstSound.push_back(std::chrono::duration<double, std::milli>(*heard - start).count());
        else
            fprintf(stderr, "first_sound_bench: no sound reached the sink\n");
    }
    audio.emptyPlayer();
    return {median(decode), median(loadCall), median(firstSound)};
}

// The longest gap between two ticks of a 1 ms timer on the main thread while `path` loads (the
// loadTrackObject call itself counts) until its decode has ended.
double longestStallWhileLoading(QV_AudioController& audio, const QString& path)
{
    audio.emptyPlayer();
    waitMs(400);
    double longest = 0;
    auto last = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(last));
        last = Clock::now();
    });
    ticker.start(1);
    waitMs(50);
    longest = 0;
    QV_Track track = QV_TrackRecord::create();
    track->setFileURL(QUrl::fromLocalFile(path));
    track->setTitle(QStringLiteral("Bench"));
    last = Clock::now();
    if (audio.loadTrackObject(track, /*startPlaying=*/true) != 0)
        return -1;
    const auto start = Clock::now();
    while (audio.isDecoding() && msSince(start) < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    waitMs(20);
    ticker.stop();
    audio.emptyPlayer();
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    qvtest::TempHome home;
    QTemporaryDir dir;

    struct Format {
        const char* name;
        qvtest::AudioFileKind kind;
        QString path;
    };
    std::vector<Format> formats = {{"mp3", qvtest::AudioFileKind::Mp3, dir.filePath("five-minutes.mp3")},
                                   {"flac", qvtest::AudioFileKind::Flac, dir.filePath("five-minutes.flac")},
                                   {"wav60min", qvtest::AudioFileKind::Wav, dir.filePath("sixty-minutes.wav")}};
    for (Format& f : formats) {
        qvtest::ToneFile spec;
        spec.kind = f.kind;
        spec.seconds = f.kind == qvtest::AudioFileKind::Wav ? 3600.0 : 300.0;
        spec.frequencies = {440.0, 660.0};
        const QString error = qvtest::writeToneFile(f.path, spec);
        if (!error.isEmpty()) {
            fprintf(stderr, "first_sound_bench: %s\n", qPrintable(error));
            return 1;
        }
    }

    SinkRecorder recorder;
    if (!recorder.start()) {
        fprintf(stderr, "first_sound_bench: parec could not be started\n");
        return 1;
    }
    QV_TransportView transport;
    QV_AudioController audio;
    if (audio.buildStatus() != 0)
        return 1;
    transport.attach(&audio);
    audio.completeSetup();
    waitMs(2000); // the recorder keeps the sink busy from here on
    if (!recorder.hasData())
        fprintf(stderr, "first_sound_bench: the recorder gets no data (is the sound server running?)\n");

    double worstRatio = 0;
    double mp3FirstSound = 0, longFirstSound = 0;
    for (const Format& f : formats) {
        const Figures figures = measure(audio, f.path, recorder);
        const double ratio = figures.decodeMs > 0 ? figures.firstSoundMs / figures.decodeMs : 0;
        if (f.kind == qvtest::AudioFileKind::Wav)
            longFirstSound = figures.firstSoundMs;
        else
            worstRatio = std::max(worstRatio, ratio);
        if (f.kind == qvtest::AudioFileKind::Mp3)
            mp3FirstSound = figures.firstSoundMs;
        printf("decode_ms_%s: %.1f ms\n", f.name, figures.decodeMs);
        printf("load_call_ms_%s: %.1f ms\n", f.name, figures.loadCallMs);
        printf("first_sound_ms_%s: %.1f ms\n", f.name, figures.firstSoundMs);
        printf("first_sound_vs_decode_ratio_%s: %.3f\n", f.name, ratio);
        fflush(stdout);
    }
    printf("first_sound_vs_decode_ratio: %.3f\n", worstRatio);
    printf("first_sound_ms_60min_song: %.1f ms\n", longFirstSound);
    printf("first_sound_60min_vs_mp3_ratio: %.3f (against first_sound_ms_mp3 %.1f ms)\n",
           mp3FirstSound > 0 ? longFirstSound / mp3FirstSound : 0.0, mp3FirstSound);
    printf("window_stall_ms_max_during_load: %.1f ms\n",
           longestStallWhileLoading(audio, formats.back().path));
    recorder.stop();
    return 0;
}
