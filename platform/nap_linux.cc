#include "platform/nap.h"

#include "platform/clock.h"
#include "platform/stop.h"

#include <poll.h>
#include <sys/prctl.h>

void doze(int64_t ns) {
    // Linux lets every sleep overshoot by its timer slack (50 microseconds by default); the
    // pause is meant to pace typing at its nominal rate, so the slack goes down to the least
    // allowed, once.
    static bool tuned = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)tuned;
    timespec ts = nsspan(ns);
    // A descriptor of -1 is passed over, leaving a plain sleep.
    pollfd p = {stopfd(), POLLIN, 0};
    ppoll(&p, 1, &ts, nullptr);
}
