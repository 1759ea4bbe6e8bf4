/*
 * The work is done by short bash scripts that run() starts with their runtime, config and home
 * folders inside the temporary folder, where pid files carry state from one script to the next.
 * start() brings up the chosen kind of server and waits for its sinks. The server's socket is
 * pulse/server, while clients look for pulse/native, a link that admitClients() makes last. kill()
 * ends the process named in server.pid, whichever kind it is, so start() can follow it again.
 */
#include "support/private_sound_server.h"

#include <QProcess>

namespace qvtest {

PrivateSoundServer::PrivateSoundServer()
    : _pipewire(qgetenv("QV_SOUND_SERVER") == "pipewire"), _savedServer(qgetenv("PULSE_SERVER"))
{
    qputenv("PULSE_SERVER", ("unix:" + _dir.path() + "/pulse/native").toUtf8());
}

PrivateSoundServer::~PrivateSoundServer()
{
    kill();
    if (_pipewire)
        run(QStringLiteral("for f in wireplumber pipewire; do [ -f $D/$f.pid ] && kill $(cat $D/$f.pid); done; true"));
    qputenv("PULSE_SERVER", _savedServer);
}

// Runs a shell script with D set to the server's folder and the server's own runtime folder.
bool PrivateSoundServer::run(const QString& script)
{
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("D"), _dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
    env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), _dir.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), _dir.path() + QStringLiteral("/pulse"));
    env.insert(QStringLiteral("HOME"), _dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.path() + QStringLiteral("/config"));
    // Scripts talk to the server's own socket, so pactl works before clients are admitted.
    env.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(address()));
    shell.setProcessEnvironment(env);
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With set -e a failing plain command ends the script and makes run() return false; commands
    // that may fail are therefore followed by "|| true" or stand in a condition.
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("set -e\n") + script});
    return shell.waitForFinished(20000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

QByteArray PrivateSoundServer::address() const
{
    return ("unix:" + _dir.path() + "/pulse/server").toUtf8();
}

void PrivateSoundServer::admitClients()
{
    // The target is relative to the link's own folder, so it means pulse/server; -n with -f
    // replaces an existing link instead of following it.
    run(QStringLiteral("ln -sfn server $D/pulse/native"));
}

bool PrivateSoundServer::start(bool admit)
{
    // Both kinds of server load "b" after "a", so seeing "b" means "a" is there too. The wait is
    // 100 tries 0.05 s apart, about 5 s.
    const QString waitForSinks = QStringLiteral(
        "for i in $(seq 100); do pactl list short sinks 2>/dev/null | grep -q '\\bb\\b' && break; sleep 0.05; done\n"
        "pactl set-default-sink a\n");
    const bool started = _pipewire ? startPipeWire(waitForSinks) : startPulseAudio(waitForSinks);
    if (started && admit)
        admitClients();
    return started;
}

bool PrivateSoundServer::startPulseAudio(const QString& waitForSinks)
{
    // The PA marker is unquoted, so bash puts the real folder in place of $D as it writes
    // server.pa. The pid is copied to server.pid to give kill() one file name for both kinds.
    return run(QStringLiteral(
                   "mkdir -p $D/pulse; chmod 700 $D\n"
                   "cat > $D/server.pa <<PA\n"
                   "load-module module-native-protocol-unix auth-anonymous=1 socket=$D/pulse/server\n"
                   "load-module module-null-sink sink_name=a\n"
                   "load-module module-null-sink sink_name=b\n"
                   "load-module module-null-source source_name=silence\n"
                   "set-default-source silence\n"
                   "set-default-sink a\n"
                   "PA\n"
                   "pulseaudio --daemonize=yes -n -F $D/server.pa --exit-idle-time=-1 --disallow-exit "
                   "--use-pid-file=yes --log-target=file:$D/pa.log 2>/dev/null\n"
                   "cp $D/pulse/pid $D/server.pid\n") + waitForSinks);
}

// The graph and its session manager stay; the pulse server is what dies and comes back, and its
// null sinks with it.
bool PrivateSoundServer::startPipeWire(const QString& waitForSinks)
{
    // On a start after kill(), pipewire.pid still exists and only pipewire-pulse is launched. It
    // must answer pactl info before the sinks are loaded, since a failed load would end the
    // script.
    return run(QStringLiteral(
               "chmod 700 $D\n"
               "mkdir -p $D/config/pipewire/pipewire-pulse.conf.d\n"
               "echo 'pulse.properties = { server.address = [ \"unix:server\" ] }' "
               "> $D/config/pipewire/pipewire-pulse.conf.d/address.conf\n"
               "if [ ! -f $D/pipewire.pid ]; then\n"
               "  pipewire >$D/pipewire.log 2>&1 & echo $! > $D/pipewire.pid\n"
               "  for i in $(seq 100); do [ -S $D/pipewire-0 ] && break; sleep 0.05; done\n"
               "  wireplumber >$D/wireplumber.log 2>&1 & echo $! > $D/wireplumber.pid\n"
               "fi\n"
               "pipewire-pulse >$D/pipewire-pulse.log 2>&1 & echo $! > $D/server.pid\n"
               "for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done\n"
               "pactl load-module module-null-sink sink_name=a >/dev/null\n"
               "pactl load-module module-null-sink sink_name=b >/dev/null\n") + waitForSinks);
}

bool PrivateSoundServer::removeSink(const QString& name)
{
    // The pattern wants a space or the end after the name, so "a" does not match a sink called
    // "ab". When no module matches, the test on $m fails and the result is false.
    return run(QStringLiteral("m=$(pactl list short modules | awk '$2 == \"module-null-sink\" && $3 ~ /sink_name=%1( |$)/ {print $1}')\n"
                              "[ -n \"$m\" ] && pactl unload-module $m").arg(name));
}

bool PrivateSoundServer::addSink(const QString& name)
{
    return run(QStringLiteral("pactl load-module module-null-sink sink_name=%1 >/dev/null\n"
                              "for i in $(seq 100); do pactl list short sinks | grep -q '\\b%1\\b' && break; sleep 0.05; done")
                   .arg(name));
}

void PrivateSoundServer::kill()
{
    // Waits up to about 2 s (100 times 0.02 s) for the process to be gone, so a following start
    // does not overlap it. The native link goes too; left behind, it would let clients in as soon
    // as the new socket appeared.
    run(QStringLiteral("if [ -f $D/server.pid ]; then p=$(cat $D/server.pid); rm $D/server.pid; kill -9 $p 2>/dev/null || true;"
                       " for i in $(seq 100); do kill -0 $p 2>/dev/null || break; sleep 0.02; done; fi\n"
                       "rm -f $D/pulse/native $D/pulse/server $D/pulse/pid"));
}

} // namespace qvtest
