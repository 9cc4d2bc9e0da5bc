#include "platform/clock.h"
#include "platform/x11/x11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

// Connections are opened on a thread of their own: Xlib waits for the server's answer without
// a limit, and a server that takes the connection and then says nothing must not hold up the
// input or the trace. The thread hands its display over through this, under the lock.
static pthread_mutex_t handover = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answered;
static bool opening;  // an attempt's thread has started and not yet been collected
static bool finished; // that attempt has ended
static Display* opened;
// When the last attempt began; far in the past at first, so that the first call makes one.
static int64_t began = INT64_MIN / 2;
// Attempts begin at least this far apart, so that a display that is gone costs little.
static const int64_t retry = 1000000000;

static int unheeded(Display*, XErrorEvent*) {
    return 0;
}

static void handback(Display* d) {
    pthread_mutex_lock(&handover);
    opened = d;
    finished = true;
    pthread_cond_signal(&answered);
    pthread_mutex_unlock(&handover);
}

// Displays whose connection failed. XCloseDisplay runs the extensions' hooks on them, which
// can crash on one that failed halfway through their setup, so they are kept, unfreed, for
// as long as the program runs: one for each time a server went away.
static std::vector<Display*> abandoned;
// Both the main thread (a display lost in use) and the opening thread (one lost while it was
// being made) abandon displays, possibly at once.
static pthread_mutex_t abandoning = PTHREAD_MUTEX_INITIALIZER;

void xabandon(Display* d) {
    pthread_mutex_lock(&abandoning);
    abandoned.push_back(d);
    pthread_mutex_unlock(&abandoning);
}
static int unheard = -1; // standard error while a connection is made, put aside
static thread_local bool connecting;

static void unhush();

// Without these Xlib prints the failure and exits; the program must neither print nor stop
// reading its input because the display went away. Which display was lost is told by the
// display's own exit handler, as the opening thread has one too. Within XOpenDisplay the
// display has none yet, and Xlib would exit: the opening thread ends there instead, its
// half-made display abandoned. This happens only when a server dies as it is connected to.
static int lost(Display* d) {
    if (!connecting) return 0;
    connecting = false;
    xabandon(d);
    unhush();
    handback(nullptr);
    pthread_exit(nullptr);
}
static void broke(Display*, void* flag) {
    *(bool*)flag = true;
}

// Xlib writes to standard error when a server refuses the connection; the program never
// does, so descriptor 2 points at /dev/null while the connection is made.
static void hush() {
    unheard = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != 2) dup2(null, 2);
    if (null > 2) close(null);
}

static void unhush() {
    if (unheard < 0) return;
    dup2(unheard, 2);
    close(unheard);
    unheard = -1;
}

// The display with XTest, or null. A server that answers the connection but no request
// keeps this thread, not the program, waiting.
static Display* xconnect() {
    static bool dead;
    hush();
    connecting = true;
    Display* d = XOpenDisplay(nullptr);
    connecting = false;
    dead = false;
    if (d) XSetIOErrorExitHandler(d, broke, &dead);
    int ev, err, major, minor;
    bool ok = d && XTestQueryExtension(d, &ev, &err, &major, &minor) && !dead;
    if (d && dead)
        xabandon(d);
    else if (d && !ok)
        XCloseDisplay(d);
    unhush();
    return ok ? d : nullptr;
}

static void* opener(void*) {
    handback(xconnect());
    return nullptr;
}

static void setup() {
    XInitThreads();
    XSetErrorHandler(unheeded);
    XSetIOErrorHandler(lost);
    // The server tells only clients that leave XKB alone when the keyboard mapping changes,
    // and typing keeps its copy of the mapping current from those notices.
    XkbIgnoreExtension(True);
    xcondinit(&answered);
}

void xcondinit(pthread_cond_t* c) {
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    pthread_cond_init(c, &a);
    pthread_condattr_destroy(&a);
}

bool xspawn(void* (*fn)(void*)) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    pthread_attr_t a;
    pthread_attr_init(&a);
    pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
    bool ok = pthread_create(&t, &a, fn, nullptr) == 0;
    pthread_attr_destroy(&a);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

static void beginattempt() {
    // Set before the thread starts, which may be done before it is reported started.
    pthread_mutex_lock(&handover);
    finished = false;
    pthread_mutex_unlock(&handover);
    began = nsnow();
    opening = xspawn(opener);
}

Display* xopen(int64_t wait) {
    static bool ready;
    if (!ready) setup();
    ready = true;
    // Between attempts this is called for every posted event, so it returns before looking at
    // the environment, which getenv walks in full.
    if (!opening && nsnow() - began < retry) return nullptr;
    if (!opening) {
        const char* name = getenv("DISPLAY");
        if (!name || !*name) {
            began = nsnow();
            return nullptr;
        }
        beginattempt();
    }
    if (!opening) return nullptr;
    Display* d = nullptr;
    pthread_mutex_lock(&handover);
    int64_t end = nsnow() + wait;
    while (!finished && wait > 0) {
        timespec ts = nsdeadline(end - nsnow());
        if (pthread_cond_timedwait(&answered, &handover, &ts) != 0 && nsnow() >= end) break;
    }
    if (finished) {
        d = opened;
        opened = nullptr;
        opening = false;
    }
    pthread_mutex_unlock(&handover);
    return d;
}
