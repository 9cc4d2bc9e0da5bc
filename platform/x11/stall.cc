#include "platform/clock.h"
#include "platform/x11/x11.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Xlib waits for a server without a limit, and a stopped one would hold the input and the
// trace for as long as it stays stopped. A timer looks at the connection now and then: while
// the main thread is inside the backend, bytes sent wait unread in the socket, and neither a
// request has been made nor a reply come since the last look, for patience ticks in a row,
// the connection is shut down, which wakes Xlib's wait as a lost connection. Our own pauses
// (the hold before a rebinding) leave nothing unread, and a slow server still lets requests
// through, so only a server that reads nothing counts.
static const int64_t tickns = 250000000;
static const int patience = 4;
static timer_t ticker;
static bool ticking;
static Display* volatile watched;
static volatile sig_atomic_t inside;
static volatile sig_atomic_t still;
static unsigned long lastsent, lastread;

static void tick(int) {
    int saved = errno;
    Display* d = watched;
    int n = 0;
    unsigned long sent = d ? NextRequest(d) : 0, read = d ? LastKnownRequestProcessed(d) : 0;
    bool silent = d && inside && ioctl(ConnectionNumber(d), SIOCOUTQ, &n) == 0 && n > 0 &&
                  sent == lastsent && read == lastread;
    still = silent ? still + 1 : 0;
    if (still >= patience) {
        shutdown(ConnectionNumber(d), SHUT_RDWR);
        watched = nullptr;
    }
    lastsent = sent;
    lastread = read;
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
    watched = d;
    still = 0;
    static bool made = maketicker();
    if (!made || ticking == (d != nullptr)) return;
    ticking = d != nullptr;
    timespec ns = nsspan(ticking ? tickns : 0);
    itimerspec every = {ns, ns};
    timer_settime(ticker, 0, &every, nullptr);
}

void xbusy(bool on) {
    still = 0;
    inside = on;
}
