#include "platform/clock.h"
#include "platform/x11/x11.h"

#include <csignal>
#include <ctime>

// A stopping signal must not leave keycodes bound, yet no Xlib call is safe in a handler. So
// the signals are blocked on every thread and taken by one that waits for them: it stops
// further bindings, undoes ours on the display with the display locked, and then lets the
// signal end the program as its default action would. Undoing waits on the server, which may
// not answer: the program dies of the signal after a second whatever happens.
pthread_mutex_t xgate = PTHREAD_MUTEX_INITIALIZER;
static sigset_t stops;
static pthread_mutex_t doneat = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t undone;
static bool cleaned;
static const int64_t patience = 1000000000;

static void* undo(void*) {
    pthread_mutex_lock(&xgate);
    Display* d = xshared;
    if (d) {
        XLockDisplay(d);
        xunbindall(d);
        // Left locked: whatever the main thread does next on the display waits for the end.
    }
    pthread_mutex_lock(&doneat);
    cleaned = true;
    pthread_cond_signal(&undone);
    pthread_mutex_unlock(&doneat);
    return nullptr;
}

static void awaitundo() {
    pthread_mutex_lock(&doneat);
    int64_t end = nsnow() + patience;
    while (!cleaned) {
        int64_t left = end - nsnow();
        if (left <= 0) break;
        timespec ts = nsdeadline(left);
        pthread_cond_timedwait(&undone, &doneat, &ts);
    }
    pthread_mutex_unlock(&doneat);
}

static void* watch(void*) {
    int sig = 0;
    while (sigwait(&stops, &sig) != 0) {
    }
    xstopping = true;
    pthread_t t;
    if (pthread_create(&t, nullptr, undo, nullptr) == 0) awaitundo();
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    return nullptr;
}

void xguard() {
    static bool done;
    if (done) return;
    done = true;
    sigemptyset(&stops);
    // A signal the program's parent set to be ignored stays ignored, as it would without us.
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&stops, sig);
    }
    xcondinit(&undone);
    // Blocked on the main thread for good: sigwait needs the signal blocked everywhere to be
    // the one that takes it. Without the thread, the signals keep their default action.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    if (!xspawn(watch)) pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}
