#include "platform/standin/backends.h"

// Built without X11 delivery: there is never an X server to reach.
bool xattach() {
    return false;
}
void xdeliver(const standin_event&, CGEventTapLocation) {}
CGPoint xpointerat() {
    return CGPoint{0, 0};
}
