#pragma once
// A sound server of a test's own, which the test may kill and start again: PulseAudio, or under
// PipeWire (QV_SOUND_SERVER=pipewire, as scripts/with-pipewire.sh sets) PipeWire with its pulse
// server, in a runtime folder of its own with the null sinks "a" (the default) and "b". While it
// exists, PULSE_SERVER points at it; the suite's server is put back afterwards.
//
// The server listens on a socket of its own; PULSE_SERVER names a link to it that is made when
// clients are admitted. A test that times how soon the program comes back starts the server
// with clients kept out, attaches its recorder at address(), and then admits them.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qvtest {

class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    // True once the server answers with both sinks (and, unless told not to, clients may
    // connect at PULSE_SERVER).
    bool start(bool admitClients = true);
    void admitClients();
    // The server's own address, which answers before clients are admitted.
    QByteArray address() const;
    void kill();    // the pulse server dies at once (SIGKILL), as a crash would
    // A sink unplugged and plugged in again (the other one is the default meanwhile).
    bool removeSink(const QString& name);
    bool addSink(const QString& name);
    bool isPipeWire() const { return _pipewire; }

private:
    bool run(const QString& script);
    bool startPulseAudio(const QString& waitForSinks);
    bool startPipeWire(const QString& waitForSinks);
    QTemporaryDir _dir;
    bool _pipewire = false;
    QByteArray _savedServer;
};

} // namespace qvtest
