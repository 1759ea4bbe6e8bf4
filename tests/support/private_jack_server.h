#pragma once
// A JACK server of a test's own, on the dummy driver (no sound card, no kernel modules), under a
// server name no other test uses. While it exists JACK_DEFAULT_SERVER names it, so every JACK
// client the test makes (RtMidi's too) talks to it; the previous value is put back afterwards.
// The server is stopped when the object goes.
#include <QByteArray>
#include <QProcess>
#include <QString>

namespace qvtest {

class PrivateJackServer {
public:
    // periodFrames at 48 kHz: 128 frames is one process cycle every 2.7 ms.
    explicit PrivateJackServer(int periodFrames = 128);
    ~PrivateJackServer();

    bool start(); // true once a client can connect
    void stop();
    QString name() const { return _name; }

private:
    QString _name;
    int _period;
    QProcess _jackd;
    QByteArray _savedServer;
    bool _hadServer;
};

} // namespace qvtest
