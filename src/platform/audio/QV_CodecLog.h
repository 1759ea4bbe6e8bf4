#pragma once
// FFmpeg reports every oddity of a file on stderr: dozens of lines for one damaged file, and a
// "duration estimated from the bit rate" line for every MP3 or ADTS stream a folder scan measures.
// The callers count and report what matters themselves, so the library's own log is kept quiet
// (its default writer also takes a lock that every scanning thread would queue on).
void qvQuietenCodecLog();
