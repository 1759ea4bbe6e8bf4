// The output unit and the default-device property against the private sound server: a tone
// played to the default sink is what its monitor records, a stop from the main thread leaves no
// render call running, and a change of the default sink reaches the listener with the new name.
#include "platform/audio/QV_AudioHardware.h"
#include "platform/audio/QV_PulseOutputUnit.h"
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {
struct ToneSource {
    uint64_t frame = 0;
    std::atomic<uint64_t> calls{0};
    std::atomic<double> frequency{1000.0};
};

QV_Status tone(void* context, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t,
               uint32_t frames, QV_AudioBufferList* data)
{
    auto* source = static_cast<ToneSource*>(context);
    for (uint32_t i = 0; i < frames; ++i) {
        const float v = 0.5f * float(std::sin(2.0 * M_PI * source->frequency.load() * double(source->frame + i) / 44100.0));
        data->mBuffers[0].mData[i] = v;
        data->mBuffers[1].mData[i] = v;
    }
    source->frame += frames;
    source->calls.fetch_add(1);
    return QVStatus::noErr;
}
// A rise from silence to 0.5 over 100 ms, then level: the value of the first frame recorded after
// a start tells how many of the rendered frames were not heard.
struct RampSource {
    static constexpr double kRiseFrames = 4410;
    std::atomic<uint64_t> frame{0};
};

QV_Status ramp(void* context, QV_AudioUnitRenderActionFlags*, const QV_AudioTimeStamp*, uint32_t,
               uint32_t frames, QV_AudioBufferList* data)
{
    auto* source = static_cast<RampSource*>(context);
    const uint64_t first = source->frame.fetch_add(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::min(1.0, double(first + i) / RampSource::kRiseFrames));
        data->mBuffers[0].mData[i] = v;
        data->mBuffers[1].mData[i] = v;
    }
    return QVStatus::noErr;
}
} // namespace

TEST(PulseOutputPulse, ATonePlayedToTheDefaultSinkIsRecordedFromItsMonitor)
{
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    QV_PulseOutputUnit output;
    ToneSource source;
    ASSERT_EQ(output.initialize(), QVStatus::noErr);
    output.setRenderCallback(&tone, &source);
    output.setParameter(QV_OutputUnit::kVolumeParameter, 0.5f);
    QThread::msleep(2000);
    ASSERT_EQ(output.start(), QVStatus::noErr);
    EXPECT_TRUE(output.isRunning());
    EXPECT_EQ(output.sinkName(), "a");
    QThread::msleep(1500);
    output.stop();
    EXPECT_FALSE(output.isRunning());

    // After the stop has returned, no render call runs and none starts.
    const uint64_t calls = source.calls.load();
    QThread::msleep(300);
    EXPECT_EQ(source.calls.load(), calls);

    QThread::msleep(200);
    const std::vector<float> recorded = recorder.stop();
    const auto [first, last] = qvtest::soundingSpan(recorded.data(), recorded.size(), 0.05f);
    ASSERT_LT(first + 22050, last) << "the tone was not recorded";
    const size_t mid = first + (last - first) / 4, span = (last - first) / 2;
    EXPECT_NEAR(qvtest::estimateFrequency(recorded.data() + mid, span, 44100.0), 1000.0, 1000.0 * qvtest::recordedPitchTolerance());
    EXPECT_NEAR(qvtest::peakLevel(recorded.data() + mid, span), 0.25, 0.25 * qvtest::recordedLevelTolerance()); // volume 0.5
}

TEST(PulseOutputPulse, AfterAStopAndADropTheNextStartPlaysNothingOfWhatCameBefore)
{
    // A stop leaves what the server had queued in the corked stream; a new song (or a seek)
    // drops it, so the new start begins with the new audio, not a blip of the old.
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    QV_PulseOutputUnit output;
    ToneSource source;
    ASSERT_EQ(output.initialize(), QVStatus::noErr);
    output.setRenderCallback(&tone, &source);
    QThread::msleep(2000);
    ASSERT_EQ(output.start(), QVStatus::noErr);
    QThread::msleep(400);
    output.stop();
    output.dropBufferedAudio();
    source.frequency = 500.0;
    QThread::msleep(400);
    ASSERT_EQ(output.start(), QVStatus::noErr);
    QThread::msleep(600);
    output.stop();
    QThread::msleep(200);
    const std::vector<float> recorded = recorder.stop();

    // The second start: where the sound resumes after the last pause of 100 ms or more that
    // follows the first start's sound.
    const std::vector<size_t> starts = qvtest::soundStarts(recorded, 0.01f, 44100 / 10);
    const size_t resumed = starts.size() >= 2 ? starts.back() : 0;
    ASSERT_GT(resumed, size_t(0)) << "the pause between the two starts was recorded";
    ASSERT_LT(resumed + 4410, recorded.size());
    const double old = qvtest::toneAmplitude(recorded.data() + resumed, 2205, 44100.0, 1000.0);
    const double fresh = qvtest::toneAmplitude(recorded.data() + resumed, 2205, 44100.0, 500.0);
    EXPECT_LT(old, 0.05) << "the first 50 ms after the start hold the audio from before the stop";
    EXPECT_GT(fresh, 0.2);
}

TEST(PulseOutputPulse, EveryStartIsHeardFromTheFirstFrameRendered)
{
    // A starting stream makes the sink mix again what it had already mixed ahead; recorded from
    // the sink's monitor, the start of the audio must not fall into what was already sent on.
    QV_AudioHardware::shared().setDefaultOutputDevice("a");
    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    QV_PulseOutputUnit output;
    RampSource source;
    ASSERT_EQ(output.initialize(), QVStatus::noErr);
    output.setRenderCallback(&ramp, &source);
    QThread::msleep(2000);
    for (int start = 0; start < 2; ++start) { // the first start, then one after a stop and a drop
        source.frame = 0;
        ASSERT_EQ(output.start(), QVStatus::noErr);
        QThread::msleep(400);
        output.stop();
        output.dropBufferedAudio();
        QThread::msleep(300);
    }
    const std::vector<float> recorded = recorder.stop();

    const std::vector<size_t> onsets = qvtest::soundStarts(recorded, 1e-3f, 44100 / 10);
    ASSERT_EQ(onsets.size(), 2u) << "two starts, each after silence";
    for (size_t onset : onsets) {
        const double lostFrames = double(recorded[onset]) / 0.5 * RampSource::kRiseFrames;
        EXPECT_LT(lostFrames, 44.1) << "frames of the start not heard (the ramp was recorded from "
                                    << recorded[onset] << ")";
    }
}

TEST(PulseOutputPulse, TheListenerHearsOfANewDefaultSinkByName)
{
    QV_AudioHardware& hardware = QV_AudioHardware::shared();
    ASSERT_EQ(hardware.setDefaultOutputDevice("a"), QVStatus::noErr);
    std::atomic<int> changes{0};
    ASSERT_EQ(hardware.addDefaultOutputDeviceListener([&] { changes.fetch_add(1); }), QVStatus::noErr);
    ASSERT_EQ(hardware.setDefaultOutputDevice("b"), QVStatus::noErr);
    EXPECT_TRUE(qvtest::waitFor([&] { return changes.load() == 1; }, 3000));
    EXPECT_EQ(hardware.defaultOutputDeviceName(), "b");
    // Setting the sink that already is the default is no change.
    hardware.setDefaultOutputDevice("b");
    hardware.setDefaultOutputDevice("a");
    EXPECT_TRUE(qvtest::waitFor([&] { return changes.load() == 2; }, 3000));
    QThread::msleep(300);
    EXPECT_EQ(changes.load(), 2);
    hardware.removeAllListeners();
}

TEST(PulseOutputPulse, NoServerOrASilentOneGivesAStatusInsteadOfAHang)
{
    // A socket that takes connections and never answers stands for a hung server.
    QTemporaryDir dir;
    const QByteArray silentPath = dir.filePath("silent").toUtf8();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, silentPath.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    const QByteArray saved = qgetenv("PULSE_SERVER");
    for (const QByteArray& server : {QByteArray("unix:/nonexistent/quaverly-test-socket"), "unix:" + silentPath}) {
        qputenv("PULSE_SERVER", server);
        QV_PulseOutputUnit output;
        EXPECT_EQ(output.initialize(), QV_PulseOutputUnit::kServerNotRunning) << server.constData();
        EXPECT_NE(output.start(), QVStatus::noErr);
    }
    qputenv("PULSE_SERVER", saved);
    close(listener);
}
