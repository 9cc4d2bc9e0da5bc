#include "nap.h"

#include <cerrno>
#include <ctime>

static long long now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void nap(long us) {
    static bool tuned = (tune(), true);
    (void)tuned;
    // nanosleep measures on the realtime clock on some systems and reports no remainder we
    // could trust after a clock step, so the deadline is kept on the monotonic clock and the
    // sleep repeated until it has passed.
    long long end = now() + (long long)us * 1000;
    for (long long left = end - now(); left > 0; left = end - now()) {
        timespec ts = {(time_t)(left / 1000000000LL), (long)(left % 1000000000LL)};
        nanosleep(&ts, nullptr);
    }
    napped(us);
}
