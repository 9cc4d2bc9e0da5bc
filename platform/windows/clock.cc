#include "platform/clock.h"

#include <windows.h>

// The performance counter is Windows' monotonic clock; its rate is fixed at boot.
int64_t nsnow() {
    static int64_t rate = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return (int64_t)f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    int64_t n = (int64_t)c.QuadPart;
    // Split so that the product cannot overflow for any uptime.
    return n / rate * 1000000000 + n % rate * 1000000000 / rate;
}

timespec nsspan(int64_t ns) {
    if (ns < 0) ns = 0;
    return timespec{(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
}

timespec nsdeadline(int64_t ns) {
    return nsspan(nsnow() + ns);
}
