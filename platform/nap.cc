#include "platform/nap.h"

#include "platform/clock.h"

// A sleeping thread wakes some tens of microseconds after the time it asked for, which alone
// slows typing measurably. So the sleep ends this many nanoseconds early and the rest is
// waited out on the clock: at most that long a busy wait per pause, and the pause still never
// ends before its deadline.
static const int64_t early = 50000;

void nap(long us) {
    // The deadline is kept on the monotonic clock and the sleep repeated until it has passed:
    // a sleep may be cut short, and none reports a remainder we could trust after a clock step.
    int64_t end = nsnow() + (int64_t)us * 1000;
    for (int64_t left = end - nsnow(); left > early; left = end - nsnow()) doze(left - early);
    while (nsnow() < end) {
    }
    napped(us);
}
