/*
 * Maps error numbers to statuses through two tables searched from the top. FFmpeg errors are
 * looked up in their own table first; small negative values not found there are negated and passed
 * on to the errno lookup. A failure that neither table knows becomes QVStatus::unspecified, so an
 * error never turns into success.
 */
#include "platform/audio/QV_StatusTable.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace {

struct ErrnoEntry {
    int errorNumber;
    QV_Status status;
};

// Holds positive errno values; qvStatusFromAVError() removes FFmpeg's minus sign before coming
// here.
constexpr ErrnoEntry kErrnoTable[] = {
    {ENOENT, QVStatus::fileNotFound},
    {ENOTDIR, QVStatus::fileNotFound},
    {ENAMETOOLONG, QVStatus::fileNotFound},
    {ELOOP, QVStatus::fileNotFound},
    {EACCES, QVStatus::permissions},
    {EPERM, QVStatus::permissions},
    {EISDIR, QVStatus::notReadable},
    {ENXIO, QVStatus::notReadable},
    {ENODEV, QVStatus::notReadable},
    {EAGAIN, QVStatus::notReadable},
    {ENOMEM, QVStatus::outOfMemory},
    {EIO, QVStatus::ioError},
    {EINVAL, QVStatus::invalidFile},
    {ENOSYS, QVStatus::unsupportedDataFormat},
};

struct AVErrorEntry {
    int avError;
    QV_Status status;
};

const AVErrorEntry kAVErrorTable[] = {
    {AVERROR_EOF, QVStatus::endOfFile},
    {AVERROR_INVALIDDATA, QVStatus::invalidFile},
    {AVERROR_DEMUXER_NOT_FOUND, QVStatus::unsupportedFileType},
    {AVERROR_STREAM_NOT_FOUND, QVStatus::unsupportedFileType},
    {AVERROR_DECODER_NOT_FOUND, QVStatus::unsupportedDataFormat},
    {AVERROR_PATCHWELCOME, QVStatus::unsupportedDataFormat},
    {AVERROR_INPUT_CHANGED, QVStatus::unsupportedDataFormat},
    {AVERROR_OPTION_NOT_FOUND, QVStatus::unsupportedDataFormat},
    {AVERROR_BUG, QVStatus::unspecified},
    {AVERROR_BUG2, QVStatus::unspecified},
    {AVERROR_BUFFER_TOO_SMALL, QVStatus::unspecified},
    {AVERROR_EXTERNAL, QVStatus::unspecified},
    {AVERROR_UNKNOWN, QVStatus::unspecified},
};

} // namespace

QV_Status qvStatusFromErrno(int errorNumber)
{
    if (errorNumber == 0)
        return QVStatus::noErr;
    for (const ErrnoEntry& entry : kErrnoTable)
        if (entry.errorNumber == errorNumber)
            return entry.status;
    return QVStatus::unspecified;
}

QV_Status qvStatusFromAVError(int avError)
{
    if (avError >= 0)
        return QVStatus::noErr;
    // AVERROR(ENOENT), which is -2 on Linux, matches nothing in this table, passes the range test
    // below, and is looked up as 2 to give fileNotFound.
    for (const AVErrorEntry& entry : kAVErrorTable)
        if (entry.avError == avError)
            return entry.status;
    // Every other negative value FFmpeg returns is a negated errno.
    if (avError > -4096)
        return qvStatusFromErrno(-avError);
    // FFmpeg's own tagged codes lie far below -4096, so one without an entry ends here instead of
    // being taken for an errno.
    return QVStatus::unspecified;
}
