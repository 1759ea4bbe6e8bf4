/*
 * Runs the program in an altered copy of the test's environment and gathers its standard error in
 * one log. Both waiting methods append to that log, so text that arrived during an earlier wait
 * still counts in a later one.
 */
#include "support/player_process.h"

#include "support/eventually.h"

#include <csignal>

namespace qvtest {

QString PlayerProcess::buildProgram()
{
    return QStringLiteral(QV_BINARY_DIR "/quaverly");
}

PlayerProcess::PlayerProcess(const QString& program, const TempHome& home, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.home());
    env.insert("XDG_DATA_HOME", home.dataHome());
    env.insert("XDG_CONFIG_HOME", home.configHome());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "quaverly.launch.info=true;quaverly.windows.info=true");
    env.remove("DBUS_SESSION_BUS_ADDRESS"); // never the desktop's media widget of whoever runs the tests
    _process.setProcessEnvironment(env);
    _process.start(program, arguments);
}

PlayerProcess::~PlayerProcess()
{
    // Waiting after the kill lets the process be gone before the QProcess member is destroyed.
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

bool PlayerProcess::waitForLog(const char* text, int timeoutMs)
{
    return eventually([&] {
        _log += _process.readAllStandardError();
        // An exit ends the wait early, so a failed launch doesn't use up the timeout; the second
        // look at the log then decides the result.
        return _log.contains(text) || _process.state() == QProcess::NotRunning;
    }, timeoutMs) && _log.contains(text);
}

bool PlayerProcess::waitForExit(int timeoutMs)
{
    const bool ended = _process.waitForFinished(timeoutMs);
    // Picks up what was written just before the exit.
    _log += _process.readAllStandardError();
    return ended;
}

void PlayerProcess::signal(int number)
{
    ::kill(pid_t(_process.processId()), number);
}

} // namespace qvtest
