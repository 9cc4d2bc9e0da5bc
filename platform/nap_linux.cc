#include "platform/nap.h"

#include <ctime>
#include <sys/prctl.h>

void doze(int64_t ns) {
    // Linux lets every sleep overshoot by its timer slack (50 microseconds by default); the
    // pause is meant to pace typing at its nominal rate, so the slack goes down to the least
    // allowed, once.
    static bool tuned = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)tuned;
    timespec ts = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    nanosleep(&ts, nullptr);
}
