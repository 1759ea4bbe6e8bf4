/*
 * Hands out a fixed list of type names written in the code. Neither the system nor the decoder is
 * asked, so a format the decoder gains later has to be added here by hand.
 */
#include "app/QV_AudioMimeTypes.h"

// A format can hold several entries, so the length of the list is not a number of formats: WAV
// alone has three, "audio/wav", "audio/x-wav" and "audio/vnd.wave".
QStringList audioMimeTypes()
{
    // Several names per format: desktops and file managers use both the registered and the
    // older "x-" names.
    return {
        QStringLiteral("audio/mpeg"),       QStringLiteral("audio/mp4"),         QStringLiteral("audio/x-m4a"),
        QStringLiteral("audio/aac"),        QStringLiteral("audio/x-aac"),       QStringLiteral("audio/flac"),
        QStringLiteral("audio/x-flac"),     QStringLiteral("audio/ogg"),         QStringLiteral("audio/x-vorbis+ogg"),
        QStringLiteral("audio/x-flac+ogg"), QStringLiteral("audio/opus"),        QStringLiteral("audio/x-opus+ogg"),
        QStringLiteral("audio/wav"),        QStringLiteral("audio/x-wav"),       QStringLiteral("audio/vnd.wave"),
        QStringLiteral("audio/aiff"),       QStringLiteral("audio/x-aiff"),      QStringLiteral("audio/x-aifc"),
        QStringLiteral("audio/x-ms-wma"),   QStringLiteral("audio/x-ape"),       QStringLiteral("audio/x-wavpack"),
        QStringLiteral("audio/x-musepack"), QStringLiteral("audio/x-tta"),       QStringLiteral("audio/ac3"),
        QStringLiteral("audio/x-caf"),      QStringLiteral("audio/basic"),       QStringLiteral("audio/webm"),
        QStringLiteral("audio/x-matroska"), QStringLiteral("audio/3gpp"),        QStringLiteral("audio/amr"),
    };
}
