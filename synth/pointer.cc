#include "platform/click.h"
#include "platform/post.h"
#include "synth/handlers.h"
#include "synth/state.h"
#include "text/numbers.h"

#include <cmath>

// Two presses farther apart than this, in points along either axis, are two single clicks: far
// enough for a hand's drift between the clicks of a double click, near enough that clicks on
// neighbouring items (a list row, a word) are not merged.
static const double slop = 4;

// A command's button number as the platform knows it, with its press and release types.
struct btnrow {
    CGMouseButton button;
    CGEventType press;
    CGEventType release;
};

// Command numbering: 1 is the center button, 2 the right one, anything else the left.
static btnrow btn(int64_t n) {
    if (n == 2) return {kCGMouseButtonRight, kCGEventRightMouseDown, kCGEventRightMouseUp};
    if (n == 1) return {kCGMouseButtonCenter, kCGEventOtherMouseDown, kCGEventOtherMouseUp};
    return {kCGMouseButtonLeft, kCGEventLeftMouseDown, kCGEventLeftMouseUp};
}

// Creates a mouse event of type and button at pos, sets flags and, when clicks is above 0, the
// click count on it, posts and releases it; nothing is posted when creation fails.
static void mouse(CGEventType type, CGMouseButton button, int64_t clicks = 0) {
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

void moveto(const toks& t) {
    auto x = parseDouble(t[1]);
    if (!x) return;
    auto y = parseDouble(t[2]);
    if (!y) return;
    pos.x = *x;
    pos.y = *y;
    placed = true;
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

// The click count of a press of b made now at pos, which is then the last press: one more than
// the last press's when that was of b, within the double-click interval and near pos, else 1.
static int64_t clickcount(CGMouseButton b) {
    int64_t now = clicknow();
    bool next = prior.any && prior.button == b && now - prior.ns <= clickinterval() &&
                nearby(prior.at, pos);
    prior = lastpress{true, b, now, pos, next ? prior.count + 1 : 1};
    if (b < 3) counts[b] = prior.count;
    return prior.count;
}

// A press or release before any move must land where the pointer is, as a hardware click
// does: read when the first comes, not at start-up, as the user may move the pointer between.
static CGPoint wherenow() {
    CGEventRef e = CGEventCreate(nullptr);
    if (!e) return CGPoint{0, 0};
    CGPoint p = CGEventGetLocation(e);
    CFRelease(e);
    return p;
}

static void button(const toks& t, bool on) {
    auto n = parseInt64(t[1]);
    if (!n) return;
    if (!placed) pos = wherenow();
    placed = true;
    btnrow r = btn(*n);
    // Entries other than 0 and 2 are never read, so they are not kept (see state.h).
    if (*n == 0 || *n == 2) down[*n] = on;
    int64_t clicks = on ? clickcount(r.button) : r.button < 3 ? counts[r.button] : 1;
    mouse(on ? r.press : r.release, r.button, clicks);
}

void press(const toks& t) {
    button(t, true);
}

void release(const toks& t) {
    button(t, false);
}
