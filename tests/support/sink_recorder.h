#pragma once
// Records what a sink of the private sound server plays, from its monitor source, as 44,100 Hz
// stereo float (parec). Start it about two seconds before the playback under test: a fresh
// stream on an idle null sink may be silent for that long.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace qvtest {

class SinkRecorder {
public:
    explicit SinkRecorder(const QString& sink);
    ~SinkRecorder();
    bool start();
    // Stops recording; returns the left channel of everything recorded.
    std::vector<float> stop();

private:
    QString _sink;
    QProcess _process;
    QTemporaryDir _dir; // parec writes straight to a file, so nothing depends on reading a pipe in time
};

// Waits while processing Qt events until `condition` holds or `milliseconds` pass.
bool waitFor(const std::function<bool()>& condition, int milliseconds);

} // namespace qvtest
