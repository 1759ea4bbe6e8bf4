// Exports of a tone file, decoded back with the player's own loader: the length the speed asks
// for, the pitch kept, the tags, the equalizer heard, and a file that is whole or absent (a
// cancel, a folder that cannot be written, a full disk).
#include "audio/engine/QV_LoopCrossfade.h"
#include "audio/engine/QV_SampleLoader.h"
#include "export/QV_ExportJob.h"
#include "platform/audio/QV_AudioDecoder.h"
#include "support/audio_fixtures.h"
#include "support/eventually.h"
#include "support/tone_analysis.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr double kRate = 44100.0;
constexpr double kTone = 440.0;

// What a test needs of a decoded file. A load that fails leaves frames at 0 and left empty, so the
// length checks in the tests catch it.
struct Decoded {
    std::vector<float> left;
    uint64_t frames = 0;
};

Decoded decode(const QString& path)
{
    QV_SampleStore store;
    bool replaced = false;
    Decoded d;
    if (qvLoadFileIntoStore(store, path, &replaced) != 0)
        return d;
    d.frames = store.totalFrames.load();
    // The samples are copied out before the store is released, since the store owns the channel
    // buffers.
    d.left.assign(store.channelBuffers[0].get(), store.channelBuffers[0].get() + d.frames);
    qvReleaseStore(store);
    return d;
}

// Gives a null string when the file cannot be opened, which matches none of the titles the tests
// expect.
QString titleOf(const QString& path)
{
    QV_AudioDecoder decoder;
    return decoder.open(path) == 0 ? decoder.tag("title") : QString();
}

// Each test gets its own fixture object, so it has a fresh folder holding just the song, and files
// left by one test cannot disturb the check for leftovers in another.
class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        _song = _dir.filePath("tone.wav");
        qvtest::ToneFile tone;
        // Twelve seconds leave one second of audio on either side of the 1 s to 11 s loop. A
        // lead-in reads before A and the crossfade at a seam reads past B, so both need that
        // margin.
        tone.seconds = 12.0;
        tone.frequencies = {kTone};
        tone.amplitude = 0.4;
        ASSERT_EQ(qvtest::writeToneFile(_song, tone), "");
    }

    // The 10-second loop from 1 s to 11 s at `rate`.
    QV_ExportRequest loopRequest(QV_ExportFormat format, double rate, const QString& name)
    {
        QV_ExportRequest r;
        r.songPath = _song;
        // Frames, not seconds: the loop runs from 44100 up to 485100, and the end frame itself is
        // not part of it.
        r.startFrame = uint64_t(kRate);
        r.endFrame = uint64_t(11 * kRate);
        r.settings.rate = rate;
        r.format = format;
        r.targetPath = _dir.filePath(name);
        r.title = "Tone";
        return r;
    }

    // The folder's entries other than the song.
    QStringList leftovers(const QString& folder) const
    {
        // Hidden files are listed too, so a temporary file whose name begins with a dot would
        // still be found.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("tone.wav");
        return names;
    }

    QTemporaryDir _dir;
    QString _song;
    // Stays false throughout; it is handed to the exports that are meant to run to their end.
    std::atomic<bool> _notCancelled{false};
};

TEST_F(Export, EveryFormatHoldsTheLoopAtThreeQuartersSpeedAtItsLengthAndPitch)
{
    // The lossy formats too: their encoder delay and padding are stated in the file (the LAME
    // header, Ogg's granule positions), and the decoder takes them off. Repeats and a lead-in
    // lengthen the input the stretcher reads: (lead-in + repeats x 10 s) / 0.75.
    struct Case {
        QV_ExportFormat format;
        int repeats;
        double leadInSeconds;
    };
    std::vector<Case> cases;
    // Every format is tried with a single pass; repeats and the lead-in change the input rather
    // than the encoding, so two lossless cases are enough for them.
    for (QV_ExportFormat format : QV_ExportFormats::kAll)
        cases.push_back({format, 1, 0.0});
    cases.push_back({QV_ExportFormat::Wav, 3, 0.0});
    cases.push_back({QV_ExportFormat::Flac, 3, 0.5});
    for (const Case& c : cases) {
        SCOPED_TRACE(QV_ExportFormats::suffix(c.format).toStdString() + ", " + std::to_string(c.repeats) +
                     " repeats, lead-in " + std::to_string(c.leadInSeconds));
        QV_ExportRequest request = loopRequest(c.format, 0.75, "loop." + QV_ExportFormats::suffix(c.format));
        request.repeats = c.repeats;
        request.leadInFrames = uint64_t(c.leadInSeconds * kRate);
        // One plain pass gives 10 / 0.75 x 44100 = 588000 frames. Three passes after a lead-in of
        // 0.5 s give 30.5 / 0.75 x 44100 = 1793400.
        const double wantedFrames = (c.leadInSeconds + c.repeats * 10.0) / 0.75 * kRate;
        // Starts below zero so that a first report of 0 counts as a rise. Equal reports in a row
        // are accepted; a step back is not.
        double lastProgress = -1;
        bool progressRose = true;
        const QV_ExportOutcome outcome = qvExport(request, [&](double f) {
            progressRose = progressRose && f >= lastProgress;
            lastProgress = f;
        }, _notCancelled);
        ASSERT_EQ(outcome.result, QV_ExportOutcome::Written) << outcome.message.toStdString();
        EXPECT_TRUE(progressRose);
        EXPECT_DOUBLE_EQ(lastProgress, 1.0);
        const Decoded d = decode(request.targetPath);
        // One frame of tolerance is allowed for each pass through the loop.
        EXPECT_NEAR(double(d.frames), wantedFrames, double(c.repeats));
        // The pitch check below reads half a second to either side of the middle, so a file that
        // came out too short must stop the test here, before the window runs outside the buffer.
        ASSERT_GT(d.frames, uint64_t(4 * kRate));
        const size_t middle = size_t(d.frames / 2);
        // If the speed change had dragged the pitch along, the tone would be at 440 x 0.75 = 330
        // Hz. The tolerance is 0.88 Hz.
        EXPECT_NEAR(qvtest::estimateFrequency(d.left.data() + middle - 22050, 44100, kRate), kTone, kTone * 0.002);
        EXPECT_EQ(titleOf(request.targetPath), "Tone (75 %)");
        EXPECT_EQ(leftovers(_dir.path()), QStringList{request.targetPath.section('/', -1)});
        // The next case expects its own file to be the folder's sole entry besides the song, and
        // some cases share a file name.
        QFile::remove(request.targetPath);
    }
}

TEST_F(Export, RepeatsFollowTheLeadInOnceAndEachSeamIsPlaybacksCrossfade)
{
    // At full speed nothing is stretched, so the file is the laid-out input itself. The loop's
    // length is not a whole number of the tone's cycles, so A and the audio after B differ in
    // phase and a missing or wrong blend shows.
    QV_ExportRequest request = loopRequest(QV_ExportFormat::Wav, 1.0, "seams.wav");
    // The loop is 88237 frames long, which is about 880.37 cycles of 440 Hz. Without the extra 37
    // frames it would be exactly 880 cycles, A and B would be in phase, and a hard cut would look
    // the same as a blend.
    request.endFrame = uint64_t(3 * kRate) + 37;
    request.leadInFrames = uint64_t(0.25 * kRate);
    request.repeats = 3;
    ASSERT_EQ(qvExport(request, [](double) {}, _notCancelled).result, QV_ExportOutcome::Written);

    const Decoded song = decode(_song);
    const Decoded d = decode(request.targetPath);
    const size_t a = size_t(request.startFrame), b = size_t(request.endFrame), leadIn = size_t(request.leadInFrames);
    const size_t loop = b - a;
    // 11025 frames of lead-in and three passes of 88237 make 275736. The crossfades add no frames:
    // each one lies over the start of the pass that follows it.
    ASSERT_EQ(d.frames, leadIn + 3 * loop);
    const double rounding = 1.0 / 32767.0;
    // The lead-in ends where A begins, so both are one unbroken stretch of the song from a -
    // leadIn, and no blend is expected between them. Every 97th frame is compared.
    for (size_t k = 0; k < leadIn + loop; k += 97)
        ASSERT_NEAR(d.left[k], song.left[a - leadIn + k], rounding) << "the lead-in and the first pass, at " << k;
    for (size_t repeat = 1; repeat < 3; ++repeat) {
        // The first frame of a repeated pass; for the first repeat this is 11025 + 88237 = 99262.
        const size_t seam = leadIn + repeat * loop;
        double worst = 0;
        // For the first kFrames frames of a repeat, the audio from A is mixed with the song
        // running on past B. The largest error is collected so that a bad seam gives one message
        // rather than one for each frame.
        for (uint32_t step = 0; step < QV_LoopCrossfade::kFrames; ++step)
            worst = std::max(worst, std::abs(double(d.left[seam + step]) -
                                             QV_LoopCrossfade::blend(song.left[a + step], song.left[b + step], step)));
        EXPECT_LE(worst, rounding) << "seam " << repeat;
        // Well past the blend the repeat must be the plain song again, with nothing left of the
        // audio after B.
        EXPECT_NEAR(d.left[seam + QV_LoopCrossfade::kFrames + 500], song.left[a + QV_LoopCrossfade::kFrames + 500], rounding);
        EXPECT_NEAR(d.left[seam - 1], song.left[b - 1], rounding) << "each pass runs to B";
    }
}

TEST_F(Export, LosslessFilesDecodeToWhatTheRenderGave)
{
    QV_ExportRequest request = loopRequest(QV_ExportFormat::Flac, 0.75, "loop.flac");
    request.endFrame = uint64_t(4 * kRate);
    // Speed and pitch are both changed here, so the comparison covers the whole stretching path
    // and the title has to state both.
    request.settings.cents = 300;
    ASSERT_EQ(qvExport(request, [](double) {}, _notCancelled).result, QV_ExportOutcome::Written);

    QV_SampleStore store;
    bool replaced = false;
    ASSERT_EQ(qvLoadFileIntoStore(store, _song, &replaced), 0);
    std::vector<float> rendered;
    // Runs the renderer directly with the request's own range and settings, as the reference for
    // the file. The blocks arrive in varying sizes and are joined; just the left channel is kept,
    // as in decode().
    QV_OfflineRender::render(store, request.startFrame, request.endFrame, request.settings,
                             [&](const float* const* ch, uint32_t n) {
                                 rendered.insert(rendered.end(), ch[0], ch[0] + n);
                                 return true;
                             },
                             [](double) {}, _notCancelled);
    qvReleaseStore(store);
    const Decoded d = decode(request.targetPath);
    ASSERT_EQ(d.frames, rendered.size());
    double worst = 0;
    for (size_t i = 0; i < rendered.size(); ++i)
        worst = std::max(worst, double(std::abs(d.left[i] - rendered[i])));
    EXPECT_LE(worst, 1.0 / 32767.0) << "no more than 16-bit rounding";
    const size_t middle = rendered.size() / 2;
    // 300 cents are a quarter of an octave, so the tone moves to 440 x 2^0.25, about 523.25 Hz,
    // whatever the speed.
    EXPECT_NEAR(qvtest::estimateFrequency(d.left.data() + middle - 22050, 44100, kRate), kTone * std::pow(2.0, 0.25),
                2.0);
    EXPECT_EQ(titleOf(request.targetPath), "Tone (75 %, +300 cents)");
}

TEST_F(Export, TheEqualizerIsHeardFromTheFirstFrame)
{
    QV_ExportRequest flat = loopRequest(QV_ExportFormat::Wav, 1.0, "flat.wav");
    QV_ExportRequest boosted = loopRequest(QV_ExportFormat::Wav, 1.0, "boosted.wav");
    boosted.settings.eqGains[17] = 6.0f; // the 1 kHz band
    boosted.settings.eqGains[14] = 6.0f; // 500 Hz, the octave band below: 440 Hz sits between
    ASSERT_EQ(qvExport(flat, [](double) {}, _notCancelled).result, QV_ExportOutcome::Written);
    ASSERT_EQ(qvExport(boosted, [](double) {}, _notCancelled).result, QV_ExportOutcome::Written);
    const Decoded a = decode(flat.targetPath), b = decode(boosted.targetPath);
    ASSERT_EQ(a.frames, uint64_t(10 * kRate));
    ASSERT_EQ(b.frames, a.frames);
    // Each window of 4410 frames holds exactly 44 cycles of the tone. The early one would show
    // gains that only take hold some time after the start; the later one shows the settled level.
    for (size_t at : {size_t(2205), size_t(5 * kRate)}) { // 50 ms in, and the middle
        const double gain = qvtest::toneAmplitude(b.left.data() + at, 4410, kRate, kTone) /
                            qvtest::toneAmplitude(a.left.data() + at, 4410, kRate, kTone);
        // The tone lies off the centres of both lifted bands, so the test asks for a clear lift of
        // more than 3 dB, not for an exact figure.
        EXPECT_GT(20 * std::log10(gain), 3.0) << "at frame " << at;
    }
}

TEST_F(Export, ACancelLeavesNoFileAndKeepsTheOneThatWasThere)
{
    const QV_ExportRequest request = loopRequest(QV_ExportFormat::Mp3, 0.75, "loop.mp3");
    // A file already stands at the target path. It can only survive the cancel if the export
    // leaves the target alone until the new file is complete.
    QFile old(request.targetPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's own file");
    old.close();
    std::atomic<bool> cancelled{false};
    // The flag is raised from inside the progress report, so the cancel falls in the middle of the
    // work however fast the machine is.
    const QV_ExportOutcome outcome = qvExport(request, [&](double f) {
        if (f > 0.4)
            cancelled = true;
    }, cancelled);
    EXPECT_EQ(outcome.result, QV_ExportOutcome::Cancelled);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the user's own file");
    EXPECT_EQ(leftovers(_dir.path()), QStringList{"loop.mp3"}) << "no temporary file is left";
}

TEST_F(Export, TheJobRunsOnItsOwnThreadAndCanBeCancelled)
{
    QV_ExportJob job;
    // The spies are connected before the first start, so no early signal is lost. They keep
    // counting across both runs, which is why the second run waits for a count of 2.
    QSignalSpy finished(&job, &QV_ExportJob::finished);
    QSignalSpy progressed(&job, &QV_ExportJob::progressed);
    ASSERT_TRUE(job.start(loopRequest(QV_ExportFormat::OggVorbis, 0.75, "whole.ogg")));
    EXPECT_FALSE(job.start(loopRequest(QV_ExportFormat::Wav, 0.75, "second.wav"))) << "one at a time";
    ASSERT_TRUE(qvtest::eventually([&] { return finished.count() == 1; }, 60000));
    EXPECT_EQ(finished.at(0).at(0).value<QV_ExportOutcome>().result, QV_ExportOutcome::Written);
    EXPECT_GT(progressed.count(), 5);
    // The same job object is started again below, so it must be free once it has reported its end.
    EXPECT_FALSE(job.isRunning());

    ASSERT_TRUE(job.start(loopRequest(QV_ExportFormat::Flac, 0.5, "cancelled.flac")));
    ASSERT_TRUE(qvtest::eventually([&] { return progressed.count() > 0 && progressed.last().at(0).toInt() > 150; }));
    job.cancel();
    ASSERT_TRUE(qvtest::eventually([&] { return finished.count() == 2; }, 60000));
    EXPECT_EQ(finished.at(1).at(0).value<QV_ExportOutcome>().result, QV_ExportOutcome::Cancelled);
    // The finished export stays, while neither the refused second.wav nor the cancelled file has
    // left anything behind.
    EXPECT_EQ(leftovers(_dir.path()), QStringList{"whole.ogg"});
}

// A folder made unwritable (read-only) or nearly full (a tiny file system) for one test; root only.
class SpecialFolder {
public:
    // Without root rights, or when a mount fails, the folder is still created but made() stays
    // false, and the caller has to ask before relying on it.
    SpecialFolder(const QString& path, bool full) : _path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (geteuid() != 0)
            return;
        // Permission bits do not hold root back, so the folder is made read-only by a mount. A
        // bind mount takes the read-only flag only in a second, remounting call; if that call
        // fails, the bind is undone and the result is false.
        if (full)
            _made = mount("qvfull", _path.constData(), "tmpfs", 0, "size=64k") == 0;
        else if (mount(_path.constData(), _path.constData(), nullptr, MS_BIND, nullptr) == 0)
            _made = mount(nullptr, _path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 || (umount(_path.constData()), false);
    }
    // The object must go before the temporary folder around it is deleted, because a mounted
    // folder cannot be removed.
    ~SpecialFolder()
    {
        if (_made)
            umount(_path.constData());
    }
    bool made() const { return _made; }

private:
    QByteArray _path;
    bool _made = false;
};

TEST_F(Export, AFolderThatCannotTakeTheFileIsNamedAndNothingIsLeft)
{
    const struct {
        const char* folder;
        bool full;
        const char* words;
    } cases[] = {{"read-only", false, "cannot write to the folder"}, {"full", true, "not enough free space"}};
    // The missing folder comes first because it needs no special rights, so it is checked even
    // where the cases below are skipped.
    QV_ExportRequest missing = loopRequest(QV_ExportFormat::Wav, 0.75, "x.wav");
    missing.targetPath = _dir.filePath("no such folder/loop.wav");
    const QV_ExportOutcome missingOutcome = qvExport(missing, [](double) {}, _notCancelled);
    EXPECT_EQ(missingOutcome.result, QV_ExportOutcome::Failed);
    EXPECT_TRUE(missingOutcome.message.contains("does not exist")) << missingOutcome.message.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = _dir.filePath(c.folder);
        SpecialFolder special(folder, c.full);
        // The skip leaves the whole test, not just this turn of the loop.
        if (!special.made())
            GTEST_SKIP() << "cannot make such a folder here (needs root)";
        // The file would hold 588000 frames, far more than the 64 KiB of the small file system.
        QV_ExportRequest request = loopRequest(QV_ExportFormat::Wav, 0.75, "x.wav");
        request.targetPath = folder + "/loop.wav";
        const QV_ExportOutcome outcome = qvExport(request, [](double) {}, _notCancelled);
        EXPECT_EQ(outcome.result, QV_ExportOutcome::Failed);
        EXPECT_TRUE(outcome.message.contains(c.words)) << outcome.message.toStdString();
        // Looks into the folder while it is still mounted; after the unmount the directory
        // underneath would show instead, and leftovers on the small file system would be gone.
        EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(", ").toStdString();
    }
}

} // namespace
