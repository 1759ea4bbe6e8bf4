#pragma once
// The one table that turns the errors of FFmpeg and of the system (errno) into the audio layer's
// status codes, so every failure reaches the user as the same code whichever call produced it.
#include "platform/audio/QV_Status.h"

// An FFmpeg error (a negative AVERROR value, which includes negated errno values) as a status.
// 0 and positive values are success.
QV_Status qvStatusFromAVError(int avError);

// A system error number (errno) as a status.
QV_Status qvStatusFromErrno(int errorNumber);
