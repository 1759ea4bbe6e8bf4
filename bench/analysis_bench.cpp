// The analysis of a song against its load, and how right the analysis is over generated music.
//
// Prints `name: value unit` lines:
//   analysis_vs_load_ratio: the analysis of a five-minute MP3 (a drum pattern under chords), timed
//     on the samples the load put in the store, against that load with every thread the loader
//     uses; the threads each used are printed beside it. Medians of three runs.
//   analysis_cancel_ratio: how long an analysis of that song takes to stop once it is cancelled
//     (asked a quarter of the way through, as a load of another song or a quit asks), against
//     the whole analysis measured above. Median of three runs.
//   tempo_error_bpm_max: the largest tempo error over click tracks and drum patterns at 60, 92,
//     128 and 174 BPM (a song given no tempo counts as an error of 999).
//   key_correct_ratio: the share of chord progressions in all 24 major and minor keys whose key
//     is named right.
#include "audio/engine/QV_SampleLoader.h"
#include "audio/engine/QV_SampleStore.h"
#include "practice/analysis/QV_SongAnalyzer.h"
#include "support/music_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QV_SongAnalysis analyse(const std::vector<float>& mono)
{
    QV_AnalysisInput input;
    input.channels = {mono.data(), mono.data()};
    input.frames = mono.size();
    input.sampleRate = qvtest::kMusicRate;
    return analyseSong(input);
}

// A five-minute song: a drum pattern at 128 BPM under chords in D major, as 16-bit stereo WAV.
bool writeSong(const QString& path)
{
    const double seconds = 300;
    const qvtest::MadeMusic drums = qvtest::drumPattern(128, seconds);
    const qvtest::MadeMusic chords = qvtest::progressionInKey(2, false, seconds);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const uint32_t frames = uint32_t(drums.samples.size()), dataBytes = frames * 4;
    const auto u32 = [&file](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&file](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF");
    u32(36 + dataBytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    file.write("data");
    u32(dataBytes);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const float s = std::clamp(0.7f * (drums.samples[i] + chords.samples[i]), -1.0f, 1.0f);
        pcm[2 * i] = pcm[2 * i + 1] = int16_t(std::lround(s * 32767));
    }
    file.write(reinterpret_cast<const char*>(pcm.data()), qint64(pcm.size() * 2));
    return true;
}

// The time from asking a running analysis to stop to its thread's end.
void measureCancel(const QV_SampleStore& store, int threads, double wholeMs)
{
    std::vector<double> stops;
    for (int run = 0; run < kRuns; ++run) {
        std::atomic<bool> stop{false};
        QV_AnalysisInput input;
        for (uint32_t c = 0; c < store.channelCount(); ++c)
            input.channels.push_back(store.channelBuffers[c].get());
        input.frames = store.totalFrames.load();
        input.threads = threads;
        input.stop = &stop;
        std::thread worker([&input] { analyseSong(input); });
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wholeMs * 250)));
        QElapsedTimer timer;
        timer.start();
        stop.store(true);
        worker.join();
        stops.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double stopped = median(stops);
    std::printf("analysis_cancel_ratio: %.3f x (stopped %.2f ms after the cancel, a whole analysis %.1f ms)\n",
                stopped / wholeMs, stopped, wholeMs);
}

void measureAgainstLoad(const QString& dir)
{
    const QString wav = dir + "/song.wav", mp3 = dir + "/song.mp3";
    QProcess ffmpeg;
    if (!writeSong(wav)
        || (ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "192k", mp3}),
            !ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)) {
        std::printf("analysis_vs_load_ratio: n/a (could not make the song)\n");
        return;
    }
    QV_SampleStore store;
    std::vector<double> loads, analyses;
    QV_LoadReport report;
    for (int run = 0; run < kRuns; ++run) {
        qvReleaseStore(store);
        bool replaced = false;
        QElapsedTimer timer;
        timer.start();
        if (qvLoadFileIntoStore(store, mp3, &replaced) != QVStatus::noErr) {
            std::printf("analysis_vs_load_ratio: n/a (load failed)\n");
            return;
        }
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        report = qvLastLoadReport();
        QV_AnalysisInput input;
        for (uint32_t c = 0; c < store.channelCount(); ++c)
            input.channels.push_back(store.channelBuffers[c].get());
        input.frames = store.totalFrames.load();
        input.threads = std::max(report.segments, 1);
        timer.restart();
        const QV_SongAnalysis analysis = analyseSong(input);
        analyses.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!analysis.tempoFound || std::fabs(analysis.beatsPerMinute - 128) > 1)
            std::fprintf(stderr, "analysis_bench: the song's tempo came out as %.2f\n", analysis.beatsPerMinute);
    }
    const double load = median(loads), analysis = median(analyses);
    std::printf("analysis_vs_load_ratio: %.3f x (analysis %.1f ms, load %.1f ms, both on %d threads)\n",
                analysis / load, analysis, load, std::max(report.segments, 1));
    measureCancel(store, std::max(report.segments, 1), analysis);
}

void measureTempoError()
{
    double worst = 0;
    for (bool drums : {false, true})
        for (double bpm : {60.0, 92.0, 128.0, 174.0}) {
            const qvtest::MadeMusic music = drums ? qvtest::drumPattern(bpm, 30) : qvtest::clickTrack(bpm, 30);
            const QV_SongAnalysis analysis = analyse(music.samples);
            worst = std::max(worst, analysis.tempoFound ? std::fabs(analysis.beatsPerMinute - bpm) : 999.0);
        }
    std::printf("tempo_error_bpm_max: %.3f BPM (click tracks and drum patterns at 60, 92, 128, 174 BPM)\n", worst);
}

void measureKeys()
{
    int right = 0, total = 0;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : {false, true}) {
            const QV_SongAnalysis analysis = analyse(qvtest::progressionInKey(tonic, minor, 16).samples);
            right += analysis.keyFound && analysis.keyTonic == tonic && analysis.keyIsMinor == minor;
            ++total;
        }
    std::printf("key_correct_ratio: %.3f (%d of %d chord progressions)\n", double(right) / total, right, total);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        std::printf("analysis_vs_load_ratio: n/a (ffmpeg not found)\n");
    else
        measureAgainstLoad(dir.path());
    std::fflush(stdout);
    measureTempoError();
    std::fflush(stdout);
    measureKeys();
    return 0;
}
