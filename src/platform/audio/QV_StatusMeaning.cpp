/*
 * Finds the phrase for a status by searching a constant table and translates it at each call, so
 * the words follow the language installed at that moment.
 */
#include "platform/audio/QV_StatusMeaning.h"

#include <QCoreApplication>

namespace {

struct Meaning {
    QV_Status status;
    const char* words;
};

// QT_TRANSLATE_NOOP only marks the phrases for extraction and leaves them in the source language.
// Its context must match the one given to translate() below, or the translation is not found.
constexpr Meaning kMeanings[] = {
    {QVStatus::fileNotFound, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the file is missing")},
    {QVStatus::outOfMemory, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the song is too large for the memory available")},
    {QVStatus::unsupportedFileType, QT_TRANSLATE_NOOP("QV_StatusMeaning", "this is not an audio file")},
    {QVStatus::unsupportedDataFormat, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the file's audio format cannot be played")},
    {QVStatus::invalidFile, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the file is damaged")},
    {QVStatus::permissions, QT_TRANSLATE_NOOP("QV_StatusMeaning", "you have no permission to read the file")},
    {QVStatus::notReadable, QT_TRANSLATE_NOOP("QV_StatusMeaning", "this is a folder or a device, not a file")},
    {QVStatus::endOfFile, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the file is cut short")},
    {QVStatus::ioError, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the disk could not read the file")},
    {QVStatus::notOpen, QT_TRANSLATE_NOOP("QV_StatusMeaning", "the file could not be opened")},
};

} // namespace

QString qvStatusMeaning(QV_Status status)
{
    for (const Meaning& m : kMeanings)
        if (m.status == status)
            return QCoreApplication::translate("QV_StatusMeaning", m.words);
    // Codes without an entry end here, among them QVStatus::unspecified and noErr, so a caller
    // should ask only about failures.
    return QCoreApplication::translate("QV_StatusMeaning", "the file cannot be read");
}
