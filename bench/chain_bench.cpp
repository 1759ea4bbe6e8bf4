// The audio chain's cost: CPU per second of audio at 75 % speed and at +200 cents with all ten
// bands active, against the neutral chain (the stretcher bypassed, the equalizer flat) measured
// in the same run; the worst render call against its period; and underruns reported by the sound
// server during 60 s of playback while eight threads decode other songs.
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_SampleLoader.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_PulseOutputUnit.h"
#include "platform/audio/QV_OfflineOutputUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

namespace {
constexpr double kRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;
constexpr uint32_t kBlock = 512;
constexpr uint32_t kBands[10] = {2, 5, 8, 11, 14, 17, 20, 23, 26, 29};
constexpr float kBandGains[10] = {4, 3, 1, -2, -3, -1, 2, 4, 5, 6}; // a typical "loudness" curve

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Music-like material: a few tones with vibrato over pink-ish noise, 90 s.
void fillStoreWithMusic(uint64_t frames)
{
    QV_SampleStore& store = QV_AudioEngine::shared().store();
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int ch = 0; ch < 2; ++ch) {
        store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
        float lowpassed = 0;
        for (uint64_t n = 0; n < frames; ++n) {
            const double t = double(n) / kRate;
            lowpassed = 0.97f * lowpassed + 0.03f * noise(rng);
            const double v = 0.2 * std::sin(2 * M_PI * (220 + 3 * std::sin(2 * M_PI * 5 * t)) * t) +
                             0.1 * std::sin(2 * M_PI * 330 * t + ch) + 0.05 * std::sin(2 * M_PI * 1760 * t);
            store.channelBuffers[ch][n] = float(v) + 3.0f * lowpassed;
        }
    }
    store.capacityFrames = frames;
    store.totalFrames.store(frames);
}

struct OfflineFigures {
    double cpuPercent = 0;
    double worstCallVsPeriod = 0;
};

// Renders `seconds` of output through the chain built around an offline output.
OfflineFigures renderOffline(QV_OfflineOutputUnit* output, double seconds)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    engine.setCurrentFrame(0);
    engine.setIsRunning(true);
    std::vector<float> left(kBlock), right(kBlock);
    const uint64_t calls = uint64_t(seconds * kRate / kBlock);
    for (int i = 0; i < 200; ++i) // settle: the stretcher's start and the equalizer's glide
        output->pull(kBlock, left.data(), right.data());
    OfflineFigures figures;
    const double period = double(kBlock) / kRate;
    const double cpuStart = threadCpuSeconds();
    for (uint64_t i = 0; i < calls; ++i) {
        // Each call's own CPU time: what the chain costs, without the time the thread spends
        // preempted on a busy machine.
        const double began = threadCpuSeconds();
        output->pull(kBlock, left.data(), right.data());
        const double took = threadCpuSeconds() - began;
        figures.worstCallVsPeriod = std::max(figures.worstCallVsPeriod, took / period);
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    figures.cpuPercent = 100.0 * cpu / (double(calls) * period);
    engine.setIsRunning(false);
    return figures;
}

// The reference: the stretcher alone, fed straight from the store in the sizes it asks for, at
// the same rate and pitch, with no equalizer, ring or engine around it.
double rawStretcherCpuPercent(double rate, double cents, double seconds)
{
    using RubberBand::RubberBandStretcher;
    RubberBandStretcher stretcher(size_t(kRate), 2, RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner);
    stretcher.setMaxProcessSize(4096);
    stretcher.setTimeRatio(1.0 / rate);
    stretcher.setPitchScale(std::pow(2.0, cents / 1200.0));
    QV_SampleStore& store = QV_AudioEngine::shared().store();
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* out[2] = {outLeft.data(), outRight.data()};
    uint64_t position = 0;
    const uint64_t calls = uint64_t(seconds * kRate / kBlock);
    auto renderOne = [&] {
        while (stretcher.available() < int(kBlock)) {
            const size_t n = std::min<size_t>(std::max<size_t>(stretcher.getSamplesRequired(), 1), 4096);
            if (position + n > store.totalFrames.load())
                position = 0;
            const float* in[2] = {store.channelBuffers[0].get() + position, store.channelBuffers[1].get() + position};
            stretcher.process(in, n, false);
            position += n;
        }
        stretcher.retrieve(out, kBlock);
    };
    for (int i = 0; i < 200; ++i)
        renderOne();
    const double start = threadCpuSeconds();
    for (uint64_t i = 0; i < calls; ++i)
        renderOne();
    return 100.0 * (threadCpuSeconds() - start) / (double(calls) * kBlock / kRate);
}

void setSettings(float rate, float pitch, bool bands)
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    engine.setPlaybackRate(rate);
    engine.setPlaybackPitch(pitch);
    for (int i = 0; i < 10; ++i)
        engine.setEqBandLevel(kBands[i], bands ? kBandGains[i] : 0.0f);
}

// Makes a five-minute FLAC for the decoding threads with the ffmpeg program.
QString makeSongToDecode(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("decode-me.flac");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=300:sample_rate=48000",
                            "-ac", "2", "-y", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    engine.setFollowsDefaultDevice(false);
    QV_ComponentRegistry& registry = QV_ComponentRegistry::shared();

    // --- Offline: CPU and the worst call --------------------------------------------------
    registry.registerComponent(QV_AudioComponent::halOutput, [] { return std::make_unique<QV_OfflineOutputUnit>(); });
    if (engine.buildAudioChain() != QVStatus::noErr) {
        std::fprintf(stderr, "chain_bench: the offline chain cannot be built\n");
        return 1;
    }
    auto* offline = dynamic_cast<QV_OfflineOutputUnit*>(engine.outputUnit());
    fillStoreWithMusic(uint64_t(90 * kRate));

    setSettings(1.0f, 0.0f, false);
    const OfflineFigures neutral = renderOffline(offline, 20);
    setSettings(0.75f, 0.0f, true);
    const OfflineFigures speed75 = renderOffline(offline, 30);
    setSettings(1.0f, 200.0f, true);
    const OfflineFigures pitch200 = renderOffline(offline, 30);

    const double raw75 = rawStretcherCpuPercent(0.75, 0.0, 30);
    const double raw200 = rawStretcherCpuPercent(1.0, 200.0, 30);
    std::printf("chain_cpu_percent_speed75: %.2f %% (the stretcher alone: %.2f %%, ratio %.2f; neutral chain: %.3f %%; goal <= 12)\n",
                speed75.cpuPercent, raw75, speed75.cpuPercent / raw75, neutral.cpuPercent);
    std::printf("chain_cpu_percent_pitch200: %.2f %% (the stretcher alone: %.2f %%, ratio %.2f; neutral chain: %.3f %%; goal <= 12)\n",
                pitch200.cpuPercent, raw200, pitch200.cpuPercent / raw200, neutral.cpuPercent);
    std::printf("render_worst_call_vs_period: %.3f (CPU time of the worst 512-frame call offline, speed 75 %% and +200 cents with bands; neutral chain: %.4f; goal < 0.5)\n",
                std::max(speed75.worstCallVsPeriod, pitch200.worstCallVsPeriod), neutral.worstCallVsPeriod);
    std::fflush(stdout);

    // --- Through the sound server, under load --------------------------------------------
    registry.registerDefaultComponents();
    if (engine.buildAudioChain() != QVStatus::noErr) {
        std::printf("underruns_under_load: n/a (no sound server)\n");
        return 0;
    }
    auto* hal = dynamic_cast<QV_PulseOutputUnit*>(engine.outputUnit());
    QTemporaryDir dir;
    const QString song = makeSongToDecode(dir);
    qvSetLoaderThreadCount(1);
    std::atomic<bool> done{false};
    std::atomic<int> decodes{0};
    std::vector<std::thread> decoders;
    const int decoderThreads = std::getenv("QV_BENCH_DECODERS") ? std::atoi(std::getenv("QV_BENCH_DECODERS")) : 8;
    for (int t = 0; t < decoderThreads && !song.isEmpty(); ++t)
        decoders.emplace_back([&] {
            while (!done.load()) {
                QV_SampleStore store;
                bool replaced = false;
                if (qvLoadFileIntoStore(store, song, &replaced) == QVStatus::noErr)
                    decodes.fetch_add(1);
                qvReleaseStore(store);
            }
        });
    if (std::getenv("QV_BENCH_NEUTRAL"))
        setSettings(1.0f, 0.0f, false);
    else
        setSettings(0.75f, 200.0f, true);
    engine.setCurrentFrame(0);
    engine.setIsLooping(true); // 60 s of playback from a 90 s song at 75 %: loop to be safe
    engine.setLoopStartFrame(0);
    engine.setLoopEndFrame(uint64_t(80 * kRate));
    std::this_thread::sleep_for(std::chrono::seconds(2)); // a new stream on an idle sink starts late
    const uint64_t underrunsBefore = hal->underrunCount();
    hal->clearWorstCall();
    engine.setIsRunning(true);
    std::this_thread::sleep_for(std::chrono::seconds(std::getenv("QV_BENCH_PLAY_SECONDS") ? std::atoi(std::getenv("QV_BENCH_PLAY_SECONDS")) : 60));
    const bool stillRunning = engine.isRunning();
    engine.setIsRunning(false);
    done.store(true);
    for (auto& thread : decoders)
        thread.join();
    std::printf("underruns_under_load: %llu (60 s at 75 %% and +200 cents, bands on, %d five-minute songs decoded by 8 threads meanwhile%s; goal 0)\n",
                (unsigned long long)(hal->underrunCount() - underrunsBefore), decodes.load(),
                stillRunning ? "" : ", PLAYBACK STOPPED EARLY");
    std::printf("render_worst_call_vs_period_under_load: %.3f (server requests rendered in 512-frame slices, same run)\n", hal->worstCallVsPeriod());
    return 0;
}
