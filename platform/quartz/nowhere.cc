#include "platform/quartz/outlet.h"

// Without a display to deliver to, the trace is all that is left of a posted event.
bool attach() {
    return false;
}
void deliver(const qevent&, CGEventTapLocation) {}
CGPoint pointerat() {
    return CGPoint{0, 0};
}
void prepare(const std::vector<uint32_t>&) {}
void detach() {}
void meanwhile() {}
