#include "platform/quartz/outlet.h"

// A build with one backend and no choice to make: Windows, whose desktop is always there.
extern const backend winbackend;

static bool started;

bool attach() {
    if (started) return true;
    started = winbackend.start && winbackend.start();
    return started;
}

void detach() {
    bool was = started;
    started = false;
    if (was && winbackend.stop) winbackend.stop();
}

void deliver(const qevent& ev, CGEventTapLocation tap) {
    if (started && winbackend.deliver) winbackend.deliver(ev, tap);
}

CGPoint pointerat() {
    CGPoint at = {0, 0};
    if (started && winbackend.pointer && winbackend.pointer(at)) return at;
    return CGPoint{0, 0};
}

void prepare(const std::vector<uint32_t>& cps) {
    if (started && winbackend.plan) winbackend.plan(cps);
}

void meanwhile() {
    if (started && winbackend.ahead) winbackend.ahead();
}
