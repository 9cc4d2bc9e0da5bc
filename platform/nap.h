// The pause of the typing handler.
#pragma once

#include <cstdint>

// Sleeps for at least us microseconds of the monotonic clock; a signal that interrupts the
// sleep only makes it resume for the time that is left, except a stopping signal, which ends
// the program from here (platform/stop.h).
void nap(long us);

// Work for the pause, set by a delivery backend that prepares what comes next while typing
// waits; null when there is none. Called once in every pause, after its deadline is set, so
// that it takes its time from the pause, not in addition to it; it must be short.
extern void (*napwork)();

// Defined by each platform's own files. doze sleeps for about ns nanoseconds, and returns
// early once stopfd() is readable; it may return early for other reasons too (a signal, say):
// nap calls it again for what is left. napped runs after every pause.
void doze(int64_t ns);
void napped(long us);
