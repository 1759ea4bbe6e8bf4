#pragma once
// A sound server of a test's own, which the test may kill and start again: PulseAudio, or under
// PipeWire (QV_SOUND_SERVER=pipewire, as scripts/with-pipewire.sh sets) PipeWire with its pulse
// server, in a runtime folder of its own with the null sinks "a" (the default) and "b". While it
// exists, PULSE_SERVER points at it; the suite's server is put back afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qvtest {

class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    bool start();   // true once the server answers with both sinks
    void kill();    // the pulse server dies at once (SIGKILL), as a crash would
    bool isPipeWire() const { return _pipewire; }

private:
    bool run(const QString& script);
    QTemporaryDir _dir;
    bool _pipewire = false;
    QByteArray _savedServer;
};

} // namespace qvtest
