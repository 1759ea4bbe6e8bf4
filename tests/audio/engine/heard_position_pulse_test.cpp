// What the user hears, recorded from the private server's sink: nothing from before a seek or a
// load once play follows, and a mark made on a heard click lands on that click.
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "support/click_marks.h"
#include "support/sink_recorder.h"
#include "support/stale_audio.h"
#include "support/timed_sink_recorder.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {
constexpr double kRate = 44100.0;

class HeardPositionPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_AudioHardware::shared().setDefaultOutputDevice("a");
        QV_ComponentRegistry::shared().registerDefaultComponents();
        engine.setFollowsDefaultDevice(false);
        ASSERT_EQ(engine.buildAudioChain(), 0);
    }
    void TearDown() override
    {
        engine.setIsRunning(false);
        engine.setPlaybackRate(1.0f);
        engine.releaseBuffers();
    }

    void fill(double seconds, const std::function<float(uint64_t)>& signal)
    {
        const uint64_t frames = uint64_t(seconds * kRate);
        QV_SampleStore& store = engine.store();
        for (int ch = 0; ch < 2; ++ch) {
            store.channelBuffers[ch].reset(static_cast<float*>(std::malloc(frames * sizeof(float))));
            for (uint64_t n = 0; n < frames; ++n)
                store.channelBuffers[ch][n] = signal(n);
        }
        store.capacityFrames = frames;
        store.totalFrames.store(frames);
        store.decodedUpTo.store(frames);
        engine.setTrackHasEnded(false);
        engine.setCurrentFrame(0);
    }

    static void idle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }

    QV_AudioEngine& engine = QV_AudioEngine::shared();
};

// The first 5 ms after the pause hold the new place's tone (1320 Hz), not the old one's.
void expectTheNewPlaceFirst(const std::vector<float>& recorded)
{
    const size_t resume = qvtest::soundAfterLastPause(recorded);
    ASSERT_GT(resume, 0u) << "no sound after the pause";
    ASSERT_LT(resume + 4410, recorded.size());
    for (size_t at = resume; at < resume + 2205; at += 110) {
        const double old = qvtest::toneAmplitude(recorded.data() + at, 220, kRate, 440.0);
        const double now = qvtest::toneAmplitude(recorded.data() + at, 220, kRate, 1320.0);
        EXPECT_GT(now, old) << "the old place's tone " << 1000.0 * double(at - resume) / kRate << " ms after play";
    }
}
} // namespace

TEST_F(HeardPositionPulse, PlayAfterPauseAndSeekOrAfterALoadWhileStoppedStartsAtTheNewPlace)
{
    fill(20, [](uint64_t n) { return qvtest::twoTones(n, 10.0); });
    {
        qvtest::SinkRecorder recorder("a");
        ASSERT_TRUE(recorder.start());
        idle(2000); // a fresh stream on an idle sink may be silent this long
        engine.setCurrentFrame(uint64_t(2 * kRate));
        engine.setIsRunning(true);
        idle(800);
        engine.setIsRunning(false);
        idle(300);
        engine.setCurrentFrame(uint64_t(12 * kRate));
        idle(300);
        engine.setIsRunning(true);
        idle(400);
        engine.setIsRunning(false);
        idle(200);
        SCOPED_TRACE("pause, seek, play");
        expectTheNewPlaceFirst(recorder.stop());
    }
    {
        // The song ends by itself, so the server still held its last part when it stopped.
        fill(1.5, [](uint64_t n) { return qvtest::twoTones(n, 10.0); });
        qvtest::SinkRecorder recorder("a");
        ASSERT_TRUE(recorder.start());
        idle(1000);
        engine.setIsRunning(true);
        ASSERT_TRUE(qvtest::waitFor([&] { return engine.trackHasEnded(); }, 4000));
        fill(3, [](uint64_t n) { return qvtest::twoTones(n, 0.0); });
        idle(300);
        engine.setIsRunning(true);
        idle(400);
        engine.setIsRunning(false);
        idle(200);
        SCOPED_TRACE("a load while stopped, then play");
        expectTheNewPlaceFirst(recorder.stop());
    }
}

class HeardClickMarks : public HeardPositionPulse, public ::testing::WithParamInterface<float> {};

TEST_P(HeardClickMarks, AMarkMadeOnAHeardClickLandsWithinFiveMillisecondsOfIt)
{
    constexpr uint64_t kFirst = 22050, kPeriod = 11025;
    fill(20, [](uint64_t n) { return qvtest::clickTrack(n, kFirst, kPeriod); });
    engine.setPlaybackRate(GetParam());
    qvtest::TimedSinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    // The first seconds a stream plays on an idle null sink, the sink is still settling its own
    // latency (it reported 0.8 s) and its reports lag; what is measured is the steady state.
    engine.setIsRunning(true);
    idle(3000);
    std::vector<qvtest::HeardReading> readings;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 4000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        readings.push_back({qvtest::steadySeconds(), double(engine.heardFrame())});
        QThread::usleep(500);
    }
    engine.setIsRunning(false);
    recorder.stop();
    std::vector<double> errors = qvtest::markErrorsMs(recorder, readings, kFirst, kPeriod);
    ASSERT_GE(errors.size(), 6u) << "too few clicks recorded";
    std::string all;
    for (double e : errors)
        all += " " + std::to_string(e);
    // PipeWire's pulse server reports its latency less exactly (its timing moves in whole graph
    // cycles), so there the marks are held to 10 ms; the benchmark measures against PulseAudio.
    const double allowed = qvtest::recordingsKeepTheirRate() ? 5.0 : 10.0;
    EXPECT_LE(qvtest::medianAbs(errors), allowed) << "errors (ms):" << all;
}

INSTANTIATE_TEST_SUITE_P(Speeds, HeardClickMarks, ::testing::Values(1.0f, 0.5f),
                         [](const auto& info) { return info.param == 1.0f ? "speed100" : "speed50"; });
