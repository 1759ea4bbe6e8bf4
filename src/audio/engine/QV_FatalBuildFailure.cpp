#include "audio/engine/QV_FatalBuildFailure.h"

#include "audio/engine/QV_AudioEngine.h"

#include "platform/audio/QV_PulseOutputUnit.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

#include <cstdlib>

namespace QV_FatalBuildFailure {
namespace {
AlertFunction& alertFunction()
{
    static AlertFunction alert;
    return alert;
}

TerminateFunction& terminateFunction()
{
    static TerminateFunction terminate;
    return terminate;
}

// Without an alert of the program's own (the application shows a message box), the failure is
// at least written where a terminal or the session log shows it.
void printAlert(const QString& description, const QString& suggestion)
{
    std::fprintf(stderr, "%s\n%s\n", qPrintable(description), qPrintable(suggestion));
}
} // namespace

QString descriptionForStatus(QV_Status status)
{
    return QCoreApplication::translate("QV_FatalBuildFailure", "Quaverly cannot build its audio system. (Error %1)")
        .arg(qint32(status));
}

QString recoverySuggestion()
{
    return QCoreApplication::translate("QV_FatalBuildFailure", "The program will now terminate");
}

void report(QV_Status status)
{
    if (alertFunction())
        alertFunction()(descriptionForStatus(status), recoverySuggestion());
    else
        printAlert(descriptionForStatus(status), recoverySuggestion());
    if (terminateFunction())
        terminateFunction()();
    else
        std::exit(EXIT_FAILURE);
}

QV_Status buildAudioChainOrTerminate()
{
    // At log-in the sound server may come up a moment after the program: a server that is not
    // there yet gets a few seconds before the build counts as failed.
    constexpr int kServerWaitMs = 5000, kServerRetryMs = 250;
    QV_Status status = QV_AudioEngine::shared().buildAudioChain();
    for (int waited = 0; waited < kServerWaitMs && (status == QV_PulseOutputUnit::kServerNotRunning ||
                                                    status == QV_PulseOutputUnit::kStreamFailed);
         waited += kServerRetryMs) {
        QThread::msleep(kServerRetryMs);
        status = QV_AudioEngine::shared().buildAudioChain();
    }
    if (status != QVStatus::noErr)
        report(status);
    return status;
}

void setAlertFunction(AlertFunction alert) { alertFunction() = std::move(alert); }
void setTerminateFunction(TerminateFunction terminate) { terminateFunction() = std::move(terminate); }
} // namespace QV_FatalBuildFailure
