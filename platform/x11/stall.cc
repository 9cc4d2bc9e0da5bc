#include "platform/x11/x11.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Xlib waits for a server without a limit, and a stopped one would hold the input and the
// trace for as long as it stays stopped. A timer looks at the socket now and then: while the
// main thread is inside the backend and the server has not read a byte of what was sent for
// patience ticks in a row, the connection is shut down, which wakes Xlib's wait as a lost
// connection. Our own pauses (the hold before a rebinding) leave nothing unread, so only the
// server's silence counts.
static const long tickns = 250000000;
static const int patience = 4;
static timer_t ticker;
static bool ticking;
static volatile sig_atomic_t watched = -1;
static volatile sig_atomic_t inside;
static volatile sig_atomic_t still;
static volatile sig_atomic_t unread;

static void tick(int) {
    int saved = errno;
    int fd = watched, n = 0;
    if (fd >= 0 && inside && ioctl(fd, SIOCOUTQ, &n) == 0 && n > 0 && n >= unread) {
        if (++still >= patience) {
            shutdown(fd, SHUT_RDWR);
            watched = -1;
        }
    } else {
        still = 0;
    }
    unread = n;
    errno = saved;
}

static bool maketicker() {
    struct sigaction sa = {};
    sa.sa_handler = tick;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGVTALRM, &sa, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, SIGVTALRM);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGVTALRM;
    return timer_create(CLOCK_MONOTONIC, &ev, &ticker) == 0;
}

void xwatch(Display* d) {
    watched = d ? ConnectionNumber(d) : -1;
    still = unread = 0;
    static bool made = maketicker();
    if (!made || ticking == (d != nullptr)) return;
    ticking = d != nullptr;
    long ns = ticking ? tickns : 0;
    itimerspec every = {{0, ns}, {0, ns}};
    timer_settime(ticker, 0, &every, nullptr);
}

void xbusy(bool on) {
    still = 0;
    inside = on;
}
