#include "platform/quartz/trace.h"

#include "platform/clock.h"
#include "platform/quartz/tracefd.h"
#include "platform/quartz/traceline.h"

int tracefd = -2;
static int64_t t0; // nanoseconds

void tracestart() {
    tracefd = traceprobe();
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
    if (tracefd >= 0 && !tracewrite(tracefd, l.data(), l.size())) tracefd = -1;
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
