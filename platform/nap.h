// The pause of the typing handler.
#pragma once

#include <cstdint>

// Sleeps for at least us microseconds of the monotonic clock; a signal that interrupts the
// sleep only makes it resume for the time that is left, except a stopping signal, which ends
// the program from here (platform/stop.h).
void nap(long us);

// Defined by each platform's own files. doze sleeps for about ns nanoseconds, and returns
// early once stopfd() is readable; it may return early for other reasons too (a signal, say):
// nap calls it again for what is left. napped runs after every pause.
void doze(int64_t ns);
void napped(long us);
// Runs at the start of every pause, once its deadline is taken, so that the work delivery does
// there for what is typed next ends within the pause rather than lengthening it.
void pausing();
