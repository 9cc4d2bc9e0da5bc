#include "platform/standin/backends.h"

// Built without Wayland delivery: there is never a compositor to reach.
bool wlattach() {
    return false;
}
void wldeliver(const standin_event&, CGEventTapLocation) {}
