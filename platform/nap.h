// The pause of the typing handler.
#pragma once

// Sleeps for at least us microseconds of the monotonic clock; a signal that interrupts the
// sleep only makes it resume for the time that is left.
void nap(long us);

// Defined by each platform's own files. tune runs once, before the first sleep; napped runs
// after every sleep.
void tune();
void napped(long us);
