#include "platform/nap.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A high-resolution timer (Windows 10 1803 and later) wakes within a fraction of a
// millisecond; an ordinary wait rounds up to the timer tick, 15.6 ms unless raised. Without
// one, the tick goes to 1 ms for the life of the process and the wait stops a tick short of
// the deadline, leaving the rest to nap's wait on the clock.
static HANDLE timer;
static bool ticking; // the tick is at 1 ms

static void coarse() {
    if (timer) CloseHandle(timer);
    timer = nullptr;
    if (!ticking) timeBeginPeriod(1);
    ticking = true;
}

static bool timed(int64_t ns) {
    static bool made = [] {
        timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                       TIMER_ALL_ACCESS);
        if (!timer) coarse();
        return true;
    }();
    (void)made;
    if (!timer) return false;
    // Negative: relative, in units of 100 ns.
    LARGE_INTEGER due;
    due.QuadPart = -(ns / 100 > 0 ? ns / 100 : 1);
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0)
        return true;
    // A timer that cannot be waited on once will not be later.
    coarse();
    return false;
}

void doze(int64_t ns) {
    if (timed(ns)) return;
    int64_t ms = ns / 1000000 - 1;
    Sleep(ms > 0 ? (DWORD)ms : 0);
}
