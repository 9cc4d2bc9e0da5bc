#include "platform/standin/backends.h"
#include "platform/standin/deliver.h"

// Wayland first: where a compositor offers the virtual devices, X clients run under it too
// and are reached through it, while XTest would reach the X clients alone.
static void (*sink)(const standin_event&, CGEventTapLocation);

void attach() {
    static bool tried;
    if (tried) return;
    tried = true;
    if (wlattach()) {
        sink = wldeliver;
        return;
    }
    // X11 even when its display did not answer: it tries again, now and then, as events come,
    // so that a display that comes back later (an X server restarted) is reached.
    xattach();
    sink = xdeliver;
}

void deliver(const standin_event& ev, CGEventTapLocation tap) {
    if (sink) sink(ev, tap);
}

CGPoint pointerat() {
    return xpointerat();
}
