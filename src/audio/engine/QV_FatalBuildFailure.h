#pragma once
// What happens when the audio chain cannot be built at start-up: the user is told
// "Quaverly cannot build its audio system. (Error %d)" / "The program will now terminate", and
// the program ends. The engine shows no window: the application installs the alert that does (a
// message box); without one the text goes to the standard error. The alert and the termination
// can be replaced (tests record them instead).
#include "platform/audio/QV_Status.h"

#include <QString>

#include <functional>

namespace QV_FatalBuildFailure {
using AlertFunction = std::function<void(const QString& description, const QString& recoverySuggestion)>;
using TerminateFunction = std::function<void()>;

QString descriptionForStatus(QV_Status status); // "Quaverly cannot build its audio system. (Error %d)"
QString recoverySuggestion();                    // "The program will now terminate"

// Shows the alert, then terminates. With the defaults: the text on the standard error, then exit(1).
void report(QV_Status status);
// Builds the chain; on failure reports it. Returns the build's status (only returns on failure
// when a replaced terminate function returns).
QV_Status buildAudioChainOrTerminate();

void setAlertFunction(AlertFunction alert);       // empty restores the default
void setTerminateFunction(TerminateFunction terminate);
} // namespace QV_FatalBuildFailure
