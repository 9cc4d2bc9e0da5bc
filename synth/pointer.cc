#include "pointer.h"

#include "handlers.h"
#include "parse.h"
#include "post.h"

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

static bool held(int64_t n) {
    auto it = down.find(n);
    return it != down.end() && it->second;
}

void moveto(const toks& t) {
    auto x = parseDouble(t[1]);
    if (!x) return;
    auto y = parseDouble(t[2]);
    if (!y) return;
    pos.x = *x;
    pos.y = *y;
    if (held(0))
        mouse(kCGEventLeftMouseDragged, kCGMouseButtonLeft);
    else if (held(2))
        mouse(kCGEventRightMouseDragged, kCGMouseButtonRight);
    else
        mouse(kCGEventMouseMoved, kCGMouseButtonLeft);
}

// Entries other than 0 and 2 are never read, so they are not kept (see state.h).
static void mark(int64_t n, bool on) {
    if (n == 0 || n == 2) down[n] = on;
}

void press(const toks& t) {
    auto n = parseInt64(t[1]);
    if (!n) return;
    btnrow r = btn(*n);
    mark(*n, true);
    mouse(r.press, r.button);
}

void release(const toks& t) {
    auto n = parseInt64(t[1]);
    if (!n) return;
    btnrow r = btn(*n);
    mark(*n, false);
    mouse(r.release, r.button);
}
