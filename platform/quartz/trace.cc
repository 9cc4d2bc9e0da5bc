#include "platform/quartz/trace.h"

#include "platform/clock.h"
#include "platform/quartz/traceline.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

int tracefd = -2;
static int64_t t0; // nanoseconds

void tracestart() {
    int fl = fcntl(3, F_GETFL);
    bool writable = fl != -1 && ((fl & O_ACCMODE) == O_WRONLY || (fl & O_ACCMODE) == O_RDWR);
    tracefd = writable ? 3 : -1;
    // A reader that goes away must not take the program with it; a failed write ends the trace.
    if (writable) signal(SIGPIPE, SIG_IGN);
    // Started last, so that the first call, stamped as soon as this returns, is at time 0
    // rather than after the set-up above.
    t0 = nsnow();
}

int64_t traceclock() {
    return (nsnow() - t0) / 1000;
}

void traceto(int fd) {
    traceopen();
    tracefd = fd;
}

// Writes the line and its line feed with one write, so that a reader sees each line whole.
static void emit(linebuf& l) {
    l.at[l.n++] = '\n';
    const char* s = l.data();
    size_t len = l.size(), done = 0;
    while (tracefd >= 0 && done < len) {
        ssize_t n = write(tracefd, s + done, len - done);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            // A reader that set the pipe non-blocking is slow, not gone.
            pollfd p = {tracefd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            tracefd = -1;
        }
    }
}

void tracesource(CGEventSourceStateID state, int64_t t) {
    if (!tracing()) return;
    linebuf l;
    sourceline(l, state, t);
    emit(l);
}

void tracetrust(bool prompt, int64_t t) {
    if (!tracing()) return;
    linebuf l;
    trustline(l, prompt, t);
    emit(l);
}

void tracepost(const qevent& ev, CGEventTapLocation tap, int64_t t) {
    if (!tracing()) return;
    linebuf l;
    postline(l, ev, tap, t);
    emit(l);
}
