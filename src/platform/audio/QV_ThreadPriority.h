#pragma once
// Scheduling of the program's own threads: real-time for the thread that renders audio, lower
// than normal for background work (decoding, folder scans) so it never competes with playback.
// Each call falls back quietly where the system allows none of it.

#include <sched.h>
#include <sys/types.h>

// Gives the thread `thread` (a kernel thread id) real-time round-robin scheduling: directly where
// the process may, otherwise through the desktop's real-time service (rtkit) on the system bus.
// Where neither allows it, the thread gets the highest ordinary priority the system grants, if
// any. Called from the thread that starts the audio thread, so the audio thread itself makes no
// bus call. True when the thread runs in real time.
bool qvMakeThreadRealtime(pid_t thread);

// The kernel id of the calling thread.
pid_t qvCurrentThreadId();

// Lowers the calling thread's priority below normal work (nice 10).
void qvLowerCurrentThreadPriority();

// The core the calling thread runs on now, or -1.
int qvCurrentCore();
// Moves the calling thread off the cores in `taken` if it runs on one of them, to a core the
// scheduler picks among the others it may use, and then lets it run anywhere again; the core it
// runs on then. Threads made to share one piece of work may be placed on the core of the thread
// that started them, or on one another's: the scheduler judges a core by its recent past, when
// its thread was waiting, and the threads then take turns there.
int qvLeaveCores(const cpu_set_t& taken);
