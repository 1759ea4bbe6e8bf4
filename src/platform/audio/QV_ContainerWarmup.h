#pragma once

// Opens a tiny MP3 held in memory and reads a frame of it, so that the first file a fresh process
// opens (a song to play, or the folder listing's first look at its files) does not pay for
// FFmpeg's first format probe and MP3 header reading: their code and tables are in place by then.
// Any thread; well under a millisecond.
void qvWarmContainerReading();
