// Where the stand-in hands posted events on, beyond the trace. Defined by the chooser, which
// picks a backend at run time, or by the file that delivers nowhere.
#pragma once

#include "platform/standin/standin.h"

// Called once per created event source, before its trace line is written.
void attach();
// Called for every posted event, after its trace line is written.
void deliver(const standin_event& ev, CGEventTapLocation tap);
// Where the display's pointer is; (0, 0) when there is no display.
CGPoint pointerat();
