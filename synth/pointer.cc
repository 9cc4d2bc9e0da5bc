#include "synth/pointer.h"

#include "intake/parse.h"
#include "platform/post.h"
#include "synth/handlers.h"

btnrow btn(int64_t n) {
    if (n == 2) return {kCGMouseButtonRight, kCGEventRightMouseDown, kCGEventRightMouseUp};
    if (n == 1) return {kCGMouseButtonCenter, kCGEventOtherMouseDown, kCGEventOtherMouseUp};
    return {kCGMouseButtonLeft, kCGEventLeftMouseDown, kCGEventLeftMouseUp};
}

void mouse(CGEventType type, CGMouseButton button) {
    CGEventRef e = CGEventCreateMouseEvent(src, type, pos, button);
    if (!e) return;
    CGEventSetFlags(e, flags);
    post(e);
}

static bool holding(int64_t n) {
    auto it = down.find(n);
    return it != down.end() && it->second;
}

void moveto(const words& t) {
    auto x = parseDouble(t[1]);
    if (!x) return;
    auto y = parseDouble(t[2]);
    if (!y) return;
    pos.x = *x;
    pos.y = *y;
    if (holding(0))
        mouse(kCGEventLeftMouseDragged, kCGMouseButtonLeft);
    else if (holding(2))
        mouse(kCGEventRightMouseDragged, kCGMouseButtonRight);
    else
        mouse(kCGEventMouseMoved, kCGMouseButtonLeft);
}

static void button(const words& t, bool on) {
    auto n = parseInt64(t[1]);
    if (!n) return;
    btnrow r = btn(*n);
    // Entries other than 0 and 2 are never read, so they are not kept (see state.h).
    if (*n == 0 || *n == 2) down[*n] = on;
    mouse(on ? r.press : r.release, r.button);
}

void press(const words& t) {
    button(t, true);
}

void release(const words& t) {
    button(t, false);
}
