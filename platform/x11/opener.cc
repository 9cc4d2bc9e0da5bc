#include "platform/clock.h"
#include "platform/x11/x11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>

// Connections are opened on a thread of their own: Xlib waits for the server's answer without
// a limit, and a server that takes the connection and then says nothing must not hold up the
// input or the trace. The thread hands its display over through this, under the lock.
static pthread_mutex_t handover = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answered;
static bool opening;  // an attempt's thread has started and not yet been collected
static bool finished; // that attempt has ended
static Display* opened;
// When the last attempt began; far in the past at first, so that the first call makes one.
static int64_t beganns = INT64_MIN / 2;
// Attempts begin at least this far apart, so that a display that is gone costs little.
static const int64_t retryns = 1000000000;

// Where the thread that runs Xlib's handler is: inside XOpenDisplay, or past it with a
// display that may still fail.
static thread_local bool onopener;
static thread_local bool connecting;
static thread_local bool dead;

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

// Xlib's one way of telling that a connection failed, on whichever thread met the failure.
// Xlib would print it and exit; the program must neither print nor stop reading its input
// because a display went away. Within XOpenDisplay the display has no exit handler of ours
// yet and Xlib would exit: the opening thread ends there instead, its half-made display
// abandoned. This happens only when a server dies as it is connected to.
static int lost(Display* d) {
    if (connecting) {
        connecting = false;
        xabandon(d);
        xunhush();
        handback(nullptr);
        pthread_exit(nullptr);
    }
    if (onopener)
        dead = true;
    else
        xlost(d);
    return 0;
}

// What Xlib calls after lost(): returning lets the program go on.
static void carryon(Display*, void*) {}

// The display with XTest, or null. A server that answers the connection but no request
// keeps this thread, not the program, waiting.
static Display* xconnect() {
    xhush();
    connecting = true;
    Display* d = XOpenDisplay(nullptr);
    connecting = false;
    dead = false;
    if (d) XSetIOErrorExitHandler(d, carryon, nullptr);
    int ev, err, major, minor;
    bool ok = d && XTestQueryExtension(d, &ev, &err, &major, &minor) && !dead;
    if (d && dead)
        xabandon(d);
    else if (d && !ok)
        XCloseDisplay(d);
    xunhush();
    return ok ? d : nullptr;
}

static void* opener(void*) {
    onopener = true;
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

static void beginattempt() {
    // Set before the thread starts, which may be done before it is reported started.
    pthread_mutex_lock(&handover);
    finished = false;
    pthread_mutex_unlock(&handover);
    beganns = nsnow();
    opening = xspawn(opener);
}

Display* xopen(int64_t waitns) {
    static bool ready;
    if (!ready) setup();
    ready = true;
    // Between attempts this is called for every posted event, so it returns before looking at
    // the environment, which getenv walks in full.
    if (!opening && nsnow() - beganns < retryns) return nullptr;
    if (!opening) {
        const char* name = getenv("DISPLAY");
        if (!name || !*name) {
            beganns = nsnow();
            return nullptr;
        }
        beginattempt();
    }
    if (!opening) return nullptr;
    Display* d = nullptr;
    pthread_mutex_lock(&handover);
    timespec end = nsdeadline(waitns);
    while (!finished && waitns > 0)
        if (pthread_cond_timedwait(&answered, &handover, &end) == ETIMEDOUT) break;
    if (finished) {
        d = opened;
        opened = nullptr;
        opening = false;
    }
    pthread_mutex_unlock(&handover);
    return d;
}

bool xpending() {
    if (!opening) return false;
    pthread_mutex_lock(&handover);
    bool busy = !finished;
    pthread_mutex_unlock(&handover);
    return busy;
}
