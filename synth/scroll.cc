#include "platform/post.h"
#include "synth/handlers.h"
#include "synth/state.h"
#include "text/numbers.h"

// Scroll events keep the flags the platform gives them: the tracked modifiers are not applied.
static void roll(const toks& t, uint32_t count, int axis) {
    auto n = parseInt32(t[1]);
    if (!n) return;
    int32_t d[3] = {0, 0, 0};
    d[axis] = *n;
    post(CGEventCreateScrollWheelEvent2(src, kCGScrollEventUnitLine, count, d[0], d[1], d[2]));
}

void vscroll(const toks& t) {
    roll(t, 1, 0);
}
void hscroll(const toks& t) {
    roll(t, 2, 1);
}
