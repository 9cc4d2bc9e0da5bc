#include "platform/nap.h"

#include <ctime>

void doze(int64_t ns) {
    timespec ts = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    nanosleep(&ts, nullptr);
}

// Nothing observes the pauses on macOS.
void napped(long) {}
