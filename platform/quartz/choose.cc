#include "platform/quartz/outlet.h"

#include <cstdlib>

// Each backend's one definition; a build without one defines it with no calls at all.
extern const backend wlbackend;
extern const backend x11backend;

// Wayland first: where a compositor offers the virtual devices, X clients run under it too
// and are reached through it, while XTest would reach the X clients alone. Null while no
// display can ever be reached, so that posting an event then costs no backend anything.
static const backend* sink;

// True when the variable is set to a name. A process's environment does not change under it,
// so a display that no variable names at start is never reachable.
static bool named(const char* var) {
    const char* v = getenv(var);
    return v && *v;
}

bool attach() {
    static bool tried;
    if (tried) return sink != nullptr;
    tried = true;
    // X11 even when its display did not answer: it tries again, now and then, as events come,
    // so that a display that comes back later (an X server restarted) is reached.
    bool wayland = wlbackend.start && wlbackend.start();
    if (wayland)
        sink = &wlbackend;
    else if (named("DISPLAY"))
        sink = &x11backend;
    if (sink == &x11backend && x11backend.start) x11backend.start();
    return sink != nullptr;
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
