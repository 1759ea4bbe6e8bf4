// The practice features' work at song load, for a five-minute MP3 (a chord over pink noise):
// - waveform_vs_load_ratio: computing the waveform from the samples in memory (on the pool)
//   against loading the song (open to the end of its decode), both timed in this run;
// - waveform_memory_vs_song_ratio: the waveform's bytes against the decoded song's;
// - fingerprint_ms_5min_song: the song's fingerprint, in milliseconds, with a plain read of the
//   same samples beside it (fingerprint_vs_plain_read_ratio).
// Times are medians of several runs.
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_SongFingerprint.h"
#include "practice/QV_WaveformBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Has ffmpeg make a song, loads it five times through the shared engine, and after each load times
// the waveform and the fingerprint over the samples then in the engine's store. The load has to
// finish decoding first, because the later steps read that store directly. Medians keep a single
// disturbed run from deciding a figure, and the buffers are released only after the last use of
// the store.
constexpr int kSeconds = 300;

// Takes its own copy to sort, so the caller's list keeps its order. The list must not be empty;
// the 5 and 25 values used here have a true middle at index 2 and 12.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The duration replaces %1 in all three sources, so they end together. An ffmpeg that is missing,
// fails or needs more than two minutes gives an empty string.
QString makeSong(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("song.mp3");
    const QString d = QString::number(kSeconds);
    const QString graph = QString("anoisesrc=d=%1:c=pink:r=44100:a=0.15[n];sine=f=220:r=44100:d=%1[a];"
                                  "sine=f=277.2:r=44100:d=%1[b];[n][a][b]amix=inputs=3,aformat=channel_layouts=stereo")
                              .arg(d);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph,
                            "-c:a", "libmp3lame", "-b:a", "192k", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 ? path : QString();
}

double loadMs(const QString& path)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    QElapsedTimer timer;
    timer.start();
    if (engine.loadFileIntoBuffers(path) != QVStatus::noErr)
        return -1;
    // The load call can return while decoding still goes on, so the clock runs until that ends.
    // Polling every 200 microseconds adds little beyond that to the time.
    while (engine.isDecoding())
        QThread::usleep(200);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sums at most the first 30 s, 1,323,000 frames a channel at 44.1 kHz, as the least that touching
// these samples costs.
double plainReadMs(const QV_SampleStore& store)
{
    const uint64_t frames = std::min<uint64_t>(store.totalFrames.load(), uint64_t(30 * 44100));
    QElapsedTimer timer;
    timer.start();
    volatile float sink = 0;
    float sum = 0;
    for (uint32_t c = 0; c < store.channelCount(); ++c)
        for (uint64_t n = 0; n < frames; ++n)
            sum += store.channelBuffers[c][n];
    // The volatile write makes the sum count as used; otherwise the compiler could drop the loop
    // and the time would be near zero.
    sink = sum;
    (void)sink;
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString song = makeSong(dir);
    if (song.isEmpty()) {
        std::fprintf(stderr, "could not make the song with ffmpeg\n");
        return 1;
    }
    std::vector<double> loads, waveforms, fingerprints, plainReads;
    uint64_t waveformBytes = 0, songBytes = 0;
    for (int run = 0; run < 5; ++run) {
        loads.push_back(loadMs(song));
        const QV_SampleStore& store = QV_AudioEngine::shared().store();
        QElapsedTimer timer;
        timer.start();
        const QV_Waveform waveform = QV_WaveformBuilder::computeNow(store);
        waveforms.push_back(double(timer.nsecsElapsed()) / 1e6);
        waveformBytes = waveform.memoryBytes();
        // For 300 s in stereo this is about 13,230,000 * 2 * 4 = 105,840,000 bytes.
        songBytes = store.totalFrames.load() * store.channelCount() * sizeof(float);
        // Fingerprint and plain read take turns, so a change in the machine's speed meets both
        // alike. Five rounds per load give 25 values each.
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            const QString fingerprint = QV_SongFingerprint::of(store);
            fingerprints.push_back(double(timer.nsecsElapsed()) / 1e6);
            plainReads.push_back(plainReadMs(store));
        }
    }
    const double load = median(loads), waveform = median(waveforms);
    std::printf("waveform_ms_5min_song: %.2f ms\n", waveform);
    std::printf("load_ms_5min_song: %.1f ms\n", load);
    std::printf("waveform_vs_load_ratio: %.4f\n", waveform / load);
    std::printf("waveform_bytes: %llu bytes\n", (unsigned long long)waveformBytes);
    std::printf("song_bytes: %llu bytes\n", (unsigned long long)songBytes);
    std::printf("waveform_memory_vs_song_ratio: %.5f\n", double(waveformBytes) / double(songBytes));
    std::printf("fingerprint_ms_5min_song: %.3f ms\n", median(fingerprints));
    std::printf("fingerprint_plain_read_ms: %.3f ms\n", median(plainReads));
    std::printf("fingerprint_vs_plain_read_ratio: %.2f\n", median(fingerprints) / median(plainReads));
    QV_AudioEngine::shared().releaseBuffers();
    return 0;
}
