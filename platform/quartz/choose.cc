#include "platform/quartz/outlet.h"

// Each backend's one definition; a build without one defines it with no calls at all.
extern const backend wlbackend;
extern const backend x11backend;

// Wayland first: where a compositor offers the virtual devices, X clients run under it too
// and are reached through it, while XTest would reach the X clients alone.
static const backend* sink;

void attach() {
    static bool tried;
    if (tried) return;
    tried = true;
    // X11 even when its display did not answer: it tries again, now and then, as events come,
    // so that a display that comes back later (an X server restarted) is reached.
    bool wayland = wlbackend.start && wlbackend.start();
    sink = wayland ? &wlbackend : &x11backend;
    if (!wayland && x11backend.start) x11backend.start();
}

void detach() {
    const backend* b = sink;
    sink = nullptr;
    if (b && b->stop) b->stop();
}

void deliver(const qevent& ev, CGEventTapLocation tap) {
    if (sink && sink->deliver) sink->deliver(ev, tap);
}

CGPoint pointerat() {
    CGPoint at = {0, 0};
    if (sink && sink->pointer && sink->pointer(at)) return at;
    return CGPoint{0, 0};
}

void prepare(const std::vector<uint32_t>& cps) {
    if (sink && sink->plan) sink->plan(cps);
}

void meanwhile() {
    if (sink && sink->ahead) sink->ahead();
}
