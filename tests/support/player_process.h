#pragma once
// The real program started as a process with a private HOME, its standard error (where its
// launch log goes) collected as it arrives, and killed at the end if it still runs.
#include "support/temp_home.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace qvtest {

class PlayerProcess {
public:
    // The program built with the tests.
    static QString buildProgram();

    PlayerProcess(const QString& program, const TempHome& home, const QStringList& arguments = {});
    ~PlayerProcess();
    // Waits until the log shows `text` (true) or the program ends or time runs out (false).
    bool waitForLog(const char* text, int timeoutMs = 20000);
    bool waitForLog(const QString& text, int timeoutMs = 20000) { return waitForLog(text.toUtf8().constData(), timeoutMs); }
    bool waitForExit(int timeoutMs = 10000);
    void signal(int number);
    QProcess& process() { return _process; }
    const QByteArray& log() const { return _log; }

private:
    QProcess _process;
    QByteArray _log;
};

} // namespace qvtest
