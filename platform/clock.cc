#include "platform/clock.h"

int64_t nsnow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

timespec nsspan(int64_t ns) {
    if (ns < 0) ns = 0;
    return timespec{(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
}

timespec nsdeadline(int64_t ns) {
    return nsspan(nsnow() + ns);
}
