// The band gains reach the sound: noise rendered offline through the engine's chain, once with a
// flat preset and once with a preset that lifts one band, shows that band's gain at its centre
// and leaves a band three octaves away alone.
#include "equalizer_harness.h"

#include "support/tone_analysis.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <vector>

using namespace qvtest;

namespace {

constexpr int kRate = 44100;

// Writes `seconds` of stereo white noise as 16-bit WAV (the same noise every time).
bool writeNoiseWav(const QString& path, double seconds)
{
    const uint32_t frames = uint32_t(seconds * kRate);
    const uint32_t dataBytes = frames * 4;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(kRate) << quint32(kRate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(dataBytes);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> sample(-6000, 6000);
    for (uint32_t i = 0; i < frames * 2; ++i)
        out << qint16(sample(noise));
    return out.status() == QDataStream::Ok;
}

// Renders the song from its start and keeps the left channel after the chain has settled.
std::vector<float> renderFromStart(QV_AudioController& audio, size_t skip, size_t keep)
{
    audio.setCurrentFrame(0);
    audio.setIsRunning(true);
    auto* output = dynamic_cast<QV_OfflineOutputUnit*>(QV_AudioEngine::shared().outputUnit());
    std::vector<float> kept;
    std::vector<float> left(512), right(512);
    while (output && kept.size() < keep) {
        output->pull(512, left.data(), right.data());
        for (float s : left) {
            if (skip > 0)
                --skip;
            else if (kept.size() < keep)
                kept.push_back(s);
        }
    }
    audio.setIsRunning(false);
    return kept;
}

// The signal's mean level over a narrow band around `centre` (±1 %).
double levelAround(const std::vector<float>& samples, double centre)
{
    double power = 0.0;
    int count = 0;
    for (double f = centre * 0.99; f <= centre * 1.01; f += centre * 0.002, ++count) {
        const double a = toneAmplitude(samples.data(), samples.size(), kRate, f);
        power += a * a;
    }
    return std::sqrt(power / count);
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

} // namespace

TEST(EqualizerSound, ABandGainIsHeardAtItsCentre)
{
    QList<float> lifted = flatLevels();
    lifted[5] = 12.0f; // 1 kHz
    EqualizerHarness eq(QVariantList{presetRecord(0, "Manual", flatLevels(), "100"),
                                     presetRecord(1, "Mid lift", lifted)});
    QTemporaryDir dir;
    const QString song = dir.filePath("noise.wav");
    ASSERT_TRUE(writeNoiseWav(song, 2.0));
    ASSERT_EQ(QV_AudioEngine::shared().loadFileIntoBuffers(song), 0);

    const size_t skip = 8192, keep = 32768; // past the time-pitch unit's start delay
    const std::vector<float> flat = renderFromStart(*eq.audio, skip, keep);
    eq.clickRow(eq.rowOf("Mid lift"));
    ASSERT_FLOAT_EQ(eq.gain(5), 12.0f);
    const std::vector<float> boosted = renderFromStart(*eq.audio, skip, keep);
    ASSERT_EQ(flat.size(), keep);
    ASSERT_EQ(boosted.size(), keep);
    ASSERT_GT(rmsLevel(flat.data(), flat.size()), 0.01);

    EXPECT_NEAR(decibels(levelAround(boosted, 1000.0) / levelAround(flat, 1000.0)), 12.0, 0.5);
    EXPECT_NEAR(decibels(levelAround(boosted, 125.0) / levelAround(flat, 125.0)), 0.0, 0.5);
    QV_AudioEngine::shared().releaseBuffers();
}
