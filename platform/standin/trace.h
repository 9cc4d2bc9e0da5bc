// The stand-in's trace on descriptor 3: the writer and the line format.
#pragma once

#include "platform/standin/standin.h"

#include <cstdint>
#include <string>

// Decides, on its first call, whether there is a trace (descriptor 3 open for writing) and
// starts the trace's clock; later calls do nothing. Every entry point of the stand-in calls it
// first.
void traceopen();
// True while trace lines are being written.
bool tracing();
// Microseconds since the first call into the stand-in.
int64_t traceclock();

// Each writes one whole line to the trace, if there is one; t is its time field.
void tracesource(CGEventSourceStateID state, int64_t t);
void tracetrust(bool prompt, int64_t t);
void tracepost(const standin_event& ev, CGEventTapLocation tap, int64_t t);
