#include "platform/standin/backends.h"
#include "platform/standin/deliver.h"

// Wayland first: where a compositor offers the virtual devices, X clients run under it too
// and are reached through it, while XTest would reach the X clients alone.
static void (*sink)(const standin_event&, CGEventTapLocation);

void attach() {
    static bool tried;
    if (tried) return;
    tried = true;
    if (wlattach())
        sink = wldeliver;
    else if (xattach())
        sink = xdeliver;
}

void deliver(const standin_event& ev, CGEventTapLocation tap) {
    if (sink) sink(ev, tap);
}
