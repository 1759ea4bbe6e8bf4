// What hearing one part of the song costs the audio thread.
//
// Prints `name: value unit` lines:
//   heard_part_off_vs_source_ratio: the practice stage with no part chosen, rendering five
//     minutes of a stereo song in 512-frame calls, against the same calls made straight to the
//     source it pulls (a copy out of memory), measured in the same run.
//   heard_part_off_extra_vs_period_ratio: what the stage adds to each call when off, against
//     the 11.6 ms of sound a call holds; goal: nothing to speak of (well under 0.001).
//   heard_part_cpu_percent_<part>: with each part heard, the stage's time as a share of the
//     music's own length (one core).
#include "audio/engine/practice/QV_PracticeStageUnit.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr double kRate = QV_AudioStreamBasicDescription::kCanonicalSampleRate;
constexpr uint32_t kCall = 512;
constexpr size_t kFrames = size_t(5 * 60 * kRate);
volatile float g_heard = 0; // what was rendered is read, so no pass is optimised away

// Five minutes of two different tones and a little noise, read in order like a song in memory.
struct Song {
    std::vector<float> left, right;
    size_t read = 0;

    Song() : left(kFrames), right(kFrames)
    {
        uint32_t noise = 1;
        for (size_t n = 0; n < kFrames; ++n) {
            noise = noise * 1664525u + 1013904223u;
            const float hiss = float(noise >> 8) / float(1 << 24) * 0.02f - 0.01f;
            left[n] = float(0.3 * std::sin(2 * M_PI * 220 * double(n) / kRate)) + hiss;
            right[n] = float(0.3 * std::sin(2 * M_PI * 330 * double(n) / kRate)) - hiss;
        }
    }
    static QV_Status render(void* context, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t, uint32_t frames,
                            QV_AudioBufferList* data)
    {
        auto* song = static_cast<Song*>(context);
        const size_t n = std::min<size_t>(frames, kFrames - song->read);
        std::memcpy(data->mBuffers[0].mData, song->left.data() + song->read, n * sizeof(float));
        std::memcpy(data->mBuffers[1].mData, song->right.data() + song->read, n * sizeof(float));
        song->read += n;
        return QVStatus::noErr;
    }
};

// Milliseconds to pull the whole song in calls of kCall frames, through `pull`.
template <typename Pull>
double msToPullTheSong(Song& song, Pull pull)
{
    std::vector<float> l(kCall), r(kCall);
    QV_AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0].mData = l.data();
    list.mBuffers[1].mData = r.data();
    list.mBuffers[0].mDataByteSize = list.mBuffers[1].mDataByteSize = kCall * sizeof(float);
    song.read = 0;
    QElapsedTimer timer;
    timer.start();
    while (song.read < kFrames) {
        pull(&list);
        g_heard = g_heard + l[0];
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> xs)
{
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}
} // namespace

int main()
{
    Song song;
    QV_PracticeStageUnit stage;
    stage.initialize();
    stage.setRenderCallback(&Song::render, &song);
    const auto throughStage = [&](QV_AudioBufferList* list) {
        QV_AudioUnitRenderActionFlags flags = 0;
        QV_AudioTimeStamp stamp;
        stage.render(&flags, &stamp, kCall, list);
    };
    const auto straightFromSource = [&](QV_AudioBufferList* list) {
        QV_AudioUnitRenderActionFlags flags = 0;
        QV_AudioTimeStamp stamp;
        Song::render(&song, &flags, &stamp, 0, kCall, list);
    };

    // Alternating runs, so a busy moment of the machine falls on both.
    std::vector<double> off, source;
    for (int run = 0; run < 7; ++run) {
        off.push_back(msToPullTheSong(song, throughStage));
        source.push_back(msToPullTheSong(song, straightFromSource));
    }
    std::printf("heard_part_off_vs_source_ratio: %.3f (stage off %.2f ms, source alone %.2f ms, five minutes in %u-frame calls)\n",
                median(off) / median(source), median(off), median(source), kCall);
    const double calls = double(kFrames) / kCall;
    const double extraNs = std::max(0.0, median(off) - median(source)) * 1e6 / calls;
    std::printf("heard_part_off_extra_vs_period_ratio: %.7f (%.0f ns a call; goal well under 0.001)\n",
                extraNs / (1e9 * kCall / kRate), extraNs);

    const struct {
        QV_PartMode mode;
        const char* name;
    } parts[] = {{QV_PartMode::leftOnly, "left_only"},     {QV_PartMode::mono, "mono"},
                 {QV_PartMode::centreReduced, "centre"},   {QV_PartMode::bassFocus, "bass"},
                 {QV_PartMode::guitarFocus, "guitar"},     {QV_PartMode::voiceFocus, "voice"}};
    const double songMs = 1000.0 * double(kFrames) / kRate;
    for (const auto& part : parts) {
        stage.setPartMode(part.mode);
        std::vector<double> on;
        for (int run = 0; run < 3; ++run)
            on.push_back(msToPullTheSong(song, throughStage));
        std::printf("heard_part_cpu_percent_%s: %.3f %%\n", part.name, 100.0 * median(on) / songMs);
    }
    return 0;
}
