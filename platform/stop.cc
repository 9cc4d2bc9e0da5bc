#include "platform/stop.h"

#include "platform/post.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

// The handler may do nothing that is unsafe in a signal handler, and the main thread may be
// anywhere: the signal is recorded, and a byte on the pipe wakes whichever wait the main
// thread is in (the reader's, the pause's), without the race of a flag checked before a wait.
static volatile sig_atomic_t stopsig;
static int wake[2] = {-1, -1};
// A main thread that does not come to the signal (stuck in a call on a server that stopped
// answering) is ended by it this many seconds later, without undoing anything.
static const unsigned fuseseconds = 2;

void keepfds() {
    for (int fd = 0; fd <= 3; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one, as those below it are open.
        int got = open("/dev/null", fd == 0 || fd == 3 ? O_RDONLY : O_WRONLY);
        if (got > fd) close(got);
    }
}

// Ends the process by sig as its default action would; safe in a signal handler.
[[noreturn]] static void die(int sig) {
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

static void blown(int) {
    if (stopsig) die(stopsig);
}

static void caught(int sig) {
    if (stopsig) return;
    int saved = errno;
    stopsig = sig;
    // SIGALRM is taken only now: until a stop, it is the parent's or a test's to use.
    signal(SIGALRM, blown);
    alarm(fuseseconds);
    char b = 1;
    if (write(wake[1], &b, 1) < 0) {
    }
    errno = saved;
}

static bool piped() {
    if (pipe(wake) != 0) return false;
    for (int fd : wake) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void catchstops() {
    if (wake[0] >= 0 || !piped()) return;
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction old;
        // A signal the parent set to be ignored stays ignored, as it would without us.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa = {};
        sa.sa_handler = caught;
        sigfillset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

int stopfd() {
    return wake[0];
}

int wakefor(int fd) {
    int fl = fcntl(fd, F_GETFL);
    return fl != -1 && (fl & O_ACCMODE) == O_WRONLY ? -1 : stopfd();
}

void heedstop() {
    if (stopsig) quit(stopsig);
}

void quit(int sig) {
    letgo();
    if (!sig) exit(0);
    die(sig);
}
