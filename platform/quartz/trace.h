// The model's trace on descriptor 3: where it goes, its clock, and one write a line.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstdint>

// Where trace lines go: -2 until traceopen has looked at descriptor 3, -1 once there is no
// trace, for good. Read through the two calls below, which every call of the model makes.
extern int tracefd;
void tracestart();

// Decides, on its first call, whether there is a trace (descriptor 3 open for writing) and
// starts the trace's clock; later calls do nothing. Every entry point of the model calls it
// first.
inline void traceopen() {
    if (tracefd == -2) tracestart();
}
// True while trace lines are being written.
inline bool tracing() {
    return tracefd >= 0;
}
// Microseconds since the first call into the model.
int64_t traceclock();
// Sends the trace to fd from now on; -1 turns it off. In-process tests call it before anything
// else.
void traceto(int fd);

// Each writes one whole line to the trace, if there is one; t is its time field.
void tracesource(CGEventSourceStateID state, int64_t t);
void tracetrust(bool prompt, int64_t t);
void tracepost(const qevent& ev, CGEventTapLocation tap, int64_t t);
