#include "synth/pointer.h"

#include "intake/parse.h"
#include "platform/click.h"
#include "platform/post.h"
#include "synth/handlers.h"

#include <cmath>

// Two presses farther apart than this, in points along either axis, are two single clicks: far
// enough for a hand's drift between the clicks of a double click, near enough that clicks on
// neighbouring items (a list row, a word) are not merged.
static const double slop = 4;

btnrow btn(int64_t n) {
    if (n == 2) return {kCGMouseButtonRight, kCGEventRightMouseDown, kCGEventRightMouseUp};
    if (n == 1) return {kCGMouseButtonCenter, kCGEventOtherMouseDown, kCGEventOtherMouseUp};
    return {kCGMouseButtonLeft, kCGEventLeftMouseDown, kCGEventLeftMouseUp};
}

void mouse(CGEventType type, CGMouseButton button, int64_t clicks) {
    CGEventRef e = CGEventCreateMouseEvent(src, type, pos, button);
    if (!e) return;
    CGEventSetFlags(e, flags);
    if (clicks > 0) CGEventSetIntegerValueField(e, kCGMouseEventClickState, clicks);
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

// Positions that are no place (NaN, or infinities) are never near anything.
static bool nearby(CGPoint a, CGPoint b) {
    return std::fabs(a.x - b.x) <= slop && std::fabs(a.y - b.y) <= slop;
}

int64_t clickcount(CGMouseButton b) {
    int64_t now = clicknow();
    bool next = prior.any && prior.button == b && now - prior.ns <= clickinterval() &&
                nearby(prior.at, pos);
    prior = lastpress{true, b, now, pos, next ? prior.count + 1 : 1};
    if (b < 3) counts[b] = prior.count;
    return prior.count;
}

static void button(const words& t, bool on) {
    auto n = parseInt64(t[1]);
    if (!n) return;
    btnrow r = btn(*n);
    // Entries other than 0 and 2 are never read, so they are not kept (see state.h).
    if (*n == 0 || *n == 2) down[*n] = on;
    int64_t clicks = on ? clickcount(r.button) : r.button < 3 ? counts[r.button] : 1;
    mouse(on ? r.press : r.release, r.button, clicks);
}

void press(const words& t) {
    button(t, true);
}

void release(const words& t) {
    button(t, false);
}
