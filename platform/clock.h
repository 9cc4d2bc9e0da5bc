// The one clock the program reads, and time spans in the form system calls take them.
#pragma once

#include <cstdint>
#include <ctime>

// Nanoseconds on the monotonic clock since an arbitrary fixed point; never goes back.
int64_t nsnow();
// A span of ns nanoseconds (0 or more) as a timespec, for sleeps and timeouts.
timespec nsspan(int64_t ns);
// The monotonic clock's reading ns nanoseconds from now, for waits on an absolute
// CLOCK_MONOTONIC deadline.
timespec nsdeadline(int64_t ns);
