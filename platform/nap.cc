#include "platform/nap.h"

#include "platform/clock.h"
#include "platform/stop.h"

// A sleeping thread wakes some tens of microseconds after the time it asked for, by an amount
// that depends on the machine and its load, which alone slows typing measurably. So each sleep
// ends early by what recent sleeps overshot, and the rest is waited out on the clock; the pause
// still never ends before its deadline.
static const int64_t firstguess = 50000;
// The early wake never exceeds this: a sleep later than that is a busy machine, and a longer
// busy wait would only take its time from others.
static const int64_t cap = 200000;
// Slack above the lateness seen, for the lateness that varies from one sleep to the next.
static const int64_t margin = 10000;
static const int window = 16;
static int64_t lateness[window];
static int filled; // how many of lateness hold a figure
static int slot;   // where the next goes
static int64_t early = firstguess;

// The second highest of the recent lateness figures: near the top, but one sleep preempted
// for long does not set the busy wait for the next window of pauses.
static int64_t quantile() {
    int n = filled;
    int64_t top = 0, next = 0;
    for (int i = 0; i < n; i++) {
        if (lateness[i] > top) {
            next = top;
            top = lateness[i];
        } else if (lateness[i] > next) {
            next = lateness[i];
        }
    }
    return n < 2 ? top : next;
}

static void learn(int64_t late) {
    lateness[slot] = late < 0 ? 0 : late;
    slot = (slot + 1) % window;
    if (filled < window) filled++;
    int64_t e = quantile() + margin;
    early = e > cap ? cap : e;
}

void nap(long us) {
    // The deadline is kept on the monotonic clock and the sleep repeated until it has passed:
    // a sleep may be cut short, and none reports a remainder we could trust after a clock step.
    int64_t end = nsnow() + (int64_t)us * 1000;
    pausing();
    for (int64_t left = end - nsnow(); left > early; left = end - nsnow()) {
        int64_t wake = end - early;
        doze(left - early);
        // A stopping signal ends the sleep and the program, within the character being typed.
        heedstop();
        learn(nsnow() - wake);
    }
    while (nsnow() < end) {
    }
    napped(us);
}
