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

// Connections are opened on a thread of their own: Xlib waits for the server's answer without
// a limit, and a server that takes the connection and then says nothing must not hold up the
// input or the trace. The thread hands its display over through this, under the lock.
static pthread_mutex_t handover = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answered;
static bool opening;  // an attempt's thread has started and not yet been collected
static bool finished; // that attempt has ended
static Display* opened;
static int64_t began;
// Attempts begin at least this far apart, so that a display that is gone costs little.
static const int64_t retry = 1000000000;

static int quiet(Display*, XErrorEvent*) {
    return 0;
}

// Without these Xlib prints the failure and exits; the program must neither print nor stop
// reading its input because the display went away. Which display was lost is told by the
// display's own exit handler, as the opening thread has one too.
static int lost(Display*) {
    return 0;
}
static void broke(Display*, void* flag) {
    *(bool*)flag = true;
}

// Xlib writes to standard error when a server refuses the connection; the program never
// does, so descriptor 2 points at /dev/null while the connection is made.
static int hush() {
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != 2) dup2(null, 2);
    if (null > 2) close(null);
    return saved;
}

static void unhush(int saved) {
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
}

// The display with XTest, or null. A server that answers the connection but no request
// keeps this thread, not the program, waiting.
static Display* xconnect() {
    static bool dead;
    int saved = hush();
    Display* d = XOpenDisplay(nullptr);
    dead = false;
    if (d) XSetIOErrorExitHandler(d, broke, &dead);
    int ev, err, major, minor;
    bool ok = d && XTestQueryExtension(d, &ev, &err, &major, &minor) && !dead;
    if (d && !ok) XCloseDisplay(d);
    unhush(saved);
    return ok ? d : nullptr;
}

static void* opener(void*) {
    Display* d = xconnect();
    pthread_mutex_lock(&handover);
    opened = d;
    finished = true;
    pthread_cond_signal(&answered);
    pthread_mutex_unlock(&handover);
    return nullptr;
}

static void setup() {
    XInitThreads();
    XSetErrorHandler(quiet);
    XSetIOErrorHandler(lost);
    // The server tells only clients that leave XKB alone when the keyboard mapping changes,
    // and typing keeps its copy of the mapping current from those notices.
    XkbIgnoreExtension(True);
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    pthread_cond_init(&answered, &a);
    pthread_condattr_destroy(&a);
}

// The thread takes no signal: those the program handles are handled on the main thread.
static void start() {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    pthread_attr_t a;
    pthread_attr_init(&a);
    pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
    // Set before the thread starts, which may be done before pthread_create returns.
    pthread_mutex_lock(&handover);
    finished = false;
    pthread_mutex_unlock(&handover);
    began = nsnow();
    opening = pthread_create(&t, &a, opener, nullptr) == 0;
    pthread_attr_destroy(&a);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Display* xopen(int64_t wait) {
    static bool ready;
    if (!ready) setup();
    ready = true;
    const char* name = getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    if (!opening && nsnow() - began >= retry) start();
    if (!opening) return nullptr;
    Display* d = nullptr;
    pthread_mutex_lock(&handover);
    int64_t end = nsnow() + wait;
    while (!finished && wait > 0) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        int64_t at = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec + (end - nsnow());
        ts = {(time_t)(at / 1000000000), (long)(at % 1000000000)};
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
