#pragma once
// What a status code of the audio layer means, in the plain words a musician reads beside the
// code: the error line shows both, the code for a bug report and the words for the user.
#include "platform/audio/QV_Status.h"

#include <QString>

// A short lower-case phrase ("the file is missing"); a general phrase for codes it does not know.
QString qvStatusMeaning(QV_Status status);
