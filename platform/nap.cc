#include "nap.h"

#include <cerrno>
#include <ctime>

static long long now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// A sleeping thread wakes some tens of microseconds after the time it asked for (20 to 35 on
// an idle Linux machine here, timer slack at its least), which alone slowed typing by 0.8%. So
// the sleep ends this many nanoseconds early and the rest is waited out on the clock: at most
// that long a busy wait per pause, and the pause still never ends before its deadline.
static const long long early = 50000;

void nap(long us) {
    static bool tuned = (tune(), true);
    (void)tuned;
    // nanosleep measures on the realtime clock on some systems and reports no remainder we
    // could trust after a clock step, so the deadline is kept on the monotonic clock and the
    // sleep repeated until it has passed.
    long long end = now() + (long long)us * 1000;
    for (long long left = end - now(); left > early; left = end - now()) {
        long long ns = left - early;
        timespec ts = {(time_t)(ns / 1000000000LL), (long)(ns % 1000000000LL)};
        nanosleep(&ts, nullptr);
    }
    while (now() < end) {
    }
    napped(us);
}
