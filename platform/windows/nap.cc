#include "platform/nap.h"

#include "platform/clock.h"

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

// How late the timer woke of late, which each wait leaves off what it asks so that it ends
// before the deadline and nap waits the rest on the clock; a timer that keeps a tick of its
// own (Wine's wakes a millisecond late) would otherwise lengthen every pause by it. It rises
// to a new lateness at once and falls by an eighth a wait; never above slackcap.
static int64_t slack;
static const int64_t slackcap = 2000000;

void doze(int64_t ns) {
    int64_t ask = ns - slack;
    if (ask <= 0) return;
    int64_t start = nsnow();
    if (timed(ask)) {
        int64_t late = nsnow() - start - ask;
        slack -= slack / 8;
        if (late > slack) slack = late < slackcap ? late : slackcap;
        return;
    }
    int64_t ms = ns / 1000000 - 1;
    Sleep(ms > 0 ? (DWORD)ms : 0);
}
