// Where the model hands posted events on beyond the trace: defined by the chooser, which picks
// a backend at run time, or by the outlet that delivers nowhere.
#pragma once

#include "platform/quartz/delivery.h"

// Called once per created event source, before its trace line is written; true when posted
// events go anywhere beyond the trace (a backend was chosen), for the rest of the run.
bool attach();
// Called for every posted event, after its trace line is written, while attach said so.
void deliver(const qevent& ev, CGEventTapLocation tap);
// Where the display's pointer is; (0, 0) when there is no display or it cannot be read.
CGPoint pointerat();
// Called before a text is typed, with the code points it holds, in order.
void prepare(const std::vector<uint32_t>& cps);
// Undoes what delivery changed and lets the display go; called once, as the program ends.
void detach();
// Called at the start of every typing pause, once its deadline is taken.
void meanwhile();
