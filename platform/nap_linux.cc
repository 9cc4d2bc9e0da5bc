#include "platform/nap.h"

#include "platform/clock.h"

#include <sys/prctl.h>

void doze(int64_t ns) {
    // Linux lets every sleep overshoot by its timer slack (50 microseconds by default); the
    // pause is meant to pace typing at its nominal rate, so the slack goes down to the least
    // allowed, once.
    static bool tuned = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)tuned;
    timespec ts = nsspan(ns);
    nanosleep(&ts, nullptr);
}
