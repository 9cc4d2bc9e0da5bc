#include "platform/nap.h"

#include "platform/clock.h"
#include "platform/stop.h"

#include <cerrno>
#include <sys/event.h>

// macOS coalesces the wake-ups of ordinary sleeps: nanosleep may wake a thread as late as the
// smaller of an eighth of its interval and a millisecond, and much later once the process is
// in the background, far past the margin nap() spins away. A kqueue timer marked
// NOTE_CRITICAL is exempt from that coalescing, and NOTE_NSECONDS lets it be set to the
// nanosecond. One queue serves the whole run; re-adding the same timer re-arms it. The same
// queue watches the stopping signals' descriptor, so that a stop ends the sleep at once.
static int timerq() {
    static int kq = kqueue();
    static bool watching;
    if (kq >= 0 && !watching && stopfd() >= 0) {
        struct kevent ev;
        EV_SET(&ev, (uintptr_t)stopfd(), EVFILT_READ, EV_ADD, 0, 0, nullptr);
        watching = kevent(kq, &ev, 1, nullptr, 0, nullptr) == 0;
    }
    return kq;
}

void doze(int64_t ns) {
    int kq = timerq();
    if (kq >= 0) {
        struct kevent ev;
        EV_SET(&ev, 1, EVFILT_TIMER, EV_ADD | EV_ONESHOT, NOTE_CRITICAL | NOTE_NSECONDS, ns,
               nullptr);
        struct kevent fired;
        int got = kevent(kq, &ev, 1, &fired, 1, nullptr);
        // An interrupted wait returns early, which nap() allows for: it calls again.
        if (got < 0 && errno == EINTR) return;
        // A timer the kernel refused comes back at once as an event flagged EV_ERROR; a stop
        // comes back as the descriptor's event.
        if (got > 0 && !(fired.flags & EV_ERROR)) return;
    }
    // No queue or no timer (out of descriptors, say): a coalesced sleep is late, never short.
    timespec ts = nsspan(ns);
    nanosleep(&ts, nullptr);
}

// Nothing observes the pauses on macOS.
void napped(long) {}
