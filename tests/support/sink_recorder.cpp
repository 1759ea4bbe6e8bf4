/*
 * Runs parec as a child process that writes raw stereo floats to a file in a temporary folder.
 * stop() ends the child first and then reads the whole file, keeping one channel. waitFor stands
 * apart from the recorder: it polls a condition and keeps the Qt event loop turning meanwhile.
 */
#include "support/sink_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstring>

namespace qvtest {

SinkRecorder::SinkRecorder(const QString& sink) : _sink(sink) {}

SinkRecorder::~SinkRecorder()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(2000);
    }
}

bool SinkRecorder::start()
{
    // PipeWire's pulse server drops samples of a recording that asks for less than its 21 ms
    // period; PulseAudio records exactly with 10 ms.
    const QString latency = qgetenv("QV_SOUND_SERVER") == "pipewire" ? QStringLiteral("--latency-msec=60")
                                                                     : QStringLiteral("--latency-msec=10");
    _process.start(QStringLiteral("parec"), {QStringLiteral("-d"), _sink + QStringLiteral(".monitor"),
                                             latency, QStringLiteral("--format=float32le"),
                                             // PipeWire's session manager would otherwise move the
                                             // recording along with the default sink.
                                             QStringLiteral("--property=node.dont-reconnect=true"),
                                             QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                                             QStringLiteral("--raw"), _dir.filePath(QStringLiteral("recorded.raw"))});
    // True as soon as the process runs, which can be before any sound arrives.
    return _process.waitForStarted(3000);
}

std::vector<float> SinkRecorder::stop()
{
    // SIGTERM lets parec finish in order, and the file is opened only after the wait, so its last
    // samples are included.
    _process.terminate();
    _process.waitForFinished(3000);
    QFile file(_dir.filePath(QStringLiteral("recorded.raw")));
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // A frame is two floats, 8 bytes, and an incomplete one at the end is dropped: 80,004 bytes
    // give 10,000 frames. A file that cannot be opened gives an empty result.
    const size_t frames = size_t(data.size()) / (2 * sizeof(float));
    std::vector<float> left(frames);
    for (size_t i = 0; i < frames; ++i)
        std::memcpy(&left[i], data.constData() + i * 2 * sizeof(float), sizeof(float));
    return left;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace qvtest
