#pragma once

// Does once, in a fresh process, the work a first song load would otherwise do on its own time:
// a first file's container is opened and read, the common decoders' tables are built, and as
// many threads as a load decodes on are started and ended, so the C library's per-thread heaps
// and thread stacks are there for the load's threads to reuse. Blocks its caller for a few ms;
// run it off the main thread.
void qvWarmSongLoading();
