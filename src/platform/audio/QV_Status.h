#pragma once
// Status codes of the audio layer: 0 is success; failures are the platform's four-character codes
// where one fits, else small negative numbers. They are passed up unchanged and shown to the user
// as four characters when all four bytes are printable, else as a decimal number.
#include <cstdint>

using QV_Status = int32_t;

constexpr QV_Status qvFourCC(const char (&code)[5])
{
    return QV_Status((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                     (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

namespace QVStatus {
inline constexpr QV_Status noErr = 0;
inline constexpr QV_Status fileNotFound = -43;       // no such file
inline constexpr QV_Status outOfMemory = -108;       // the song does not fit in memory
inline constexpr QV_Status unsupportedFileType = qvFourCC("typ?");
inline constexpr QV_Status unsupportedDataFormat = qvFourCC("fmt?");
inline constexpr QV_Status invalidFile = qvFourCC("dta?");
inline constexpr QV_Status unspecified = qvFourCC("wht?");
inline constexpr QV_Status permissions = qvFourCC("prm?");
inline constexpr QV_Status notReadable = qvFourCC("!rd ");   // not a regular file (FIFO, device, folder)
inline constexpr QV_Status endOfFile = qvFourCC("eof!");       // the data ends before the file says it does
inline constexpr QV_Status ioError = -36;                       // the system could not read the file
inline constexpr QV_Status notOpen = qvFourCC("nopn");          // the reader has no file open
} // namespace QVStatus
