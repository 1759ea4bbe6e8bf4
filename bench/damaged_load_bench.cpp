// Damaged files against the ffmpeg tool: MP3, M4A, FLAC and Ogg Vorbis songs, each cut at half
// and with 64 KB zeroed in the middle, loaded into the sample store; the frames each gives
// against the frames `ffmpeg -i F -f f32le -ar 44100 -ac 2 -` writes for the same file.
//
// Prints damaged_frames_<format>_<damage>_vs_ffmpeg_ratio for each file, and
// damaged_frames_vs_ffmpeg_ratio: the one farthest from 1.
#include "audio/engine/QV_SampleLoader.h"
#include "support/audio_fixtures.cpp" // the tests' tone writer (libavcodec), compiled in here

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {


bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QV_SampleStore store;
    double worst = 1.0;
    int measured = 0;
    for (qvtest::AudioFileKind kind : {qvtest::AudioFileKind::Mp3, qvtest::AudioFileKind::M4a,
                                       qvtest::AudioFileKind::Flac, qvtest::AudioFileKind::OggVorbis}) {
        qvtest::ToneFile tone;
        tone.kind = kind;
        tone.seconds = 120.0;
        tone.frequencies = {440.0, 660.0};
        tone.noiseAmplitude = 0.05;
        tone.indexFirst = true;
        const QString source = dir.filePath(QString("whole") + qvtest::audioFileSuffix(kind));
        if (!qvtest::writeToneFile(source, tone).isEmpty())
            continue;
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        const QByteArray whole = file.readAll();
        const int half = int(whole.size() / 2);
        QByteArray zeroed = whole;
        zeroed.replace(half, 64 * 1024, QByteArray(64 * 1024, '\0'));
        const struct {
            const char* name;
            QByteArray bytes;
        } damaged[] = {{"cut", whole.left(half)}, {"zeroed", zeroed}};
        for (const auto& d : damaged) {
            const QString path = dir.filePath(QString("damaged_%1%2").arg(d.name).arg(qvtest::audioFileSuffix(kind)));
            if (!writeBytes(path, d.bytes))
                continue;
            bool replaced = false;
            const QV_Status status = qvLoadFileIntoStore(store, path, &replaced);
            const double ours = status == QVStatus::noErr ? double(store.totalFrames.load()) : 0.0;
            const double reference = double(qvtest::ffmpegToolFrames(path));
            const double ratio = reference > 0 ? ours / reference : 0.0;
            std::printf("damaged_frames_%s_%s_vs_ffmpeg_ratio: %.4f x (ours %.0f frames, ffmpeg %.0f, status %d)\n",
                        qvtest::audioFileKindName(kind), d.name, ratio, ours, reference, int(status));
            std::fflush(stdout);
            if (std::abs(ratio - 1.0) > std::abs(worst - 1.0))
                worst = ratio;
            ++measured;
        }
    }
    qvReleaseStore(store);
    if (measured == 0) {
        std::printf("damaged_frames_vs_ffmpeg_ratio: n/a (no fixture could be made)\n");
        return 1;
    }
    std::printf("damaged_frames_vs_ffmpeg_ratio: %.4f x (the farthest from 1 of %d damaged files)\n", worst, measured);
    return 0;
}
