#include "platform/x11/x11.h"

#include <X11/extensions/XTest.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

Display* xdpy;

// Scroll clicks for one event beyond this are dropped: each click is a press and a release
// that X delivers one by one, and a delta near 2^31 would hold the program for minutes.
static const long clickcap = 1000;
static unsigned long count;

// How long start-up waits for the display to answer. A local server answers within a
// millisecond and a remote one within a few round trips; a second is far past any working
// display and still short enough that a caller waiting on the trace hardly notices.
static const int64_t startwaitns = 1000000000;

void xlost(Display* d) {
    if (d != xdpy) return;
    xdpy = nullptr;
    xwatch(nullptr);
    xabandon(d);
}

static bool xpointer(CGPoint& at) {
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    xbusy(true);
    bool ok = xdpy &&
              XQueryPointer(xdpy, DefaultRootWindow(xdpy), &root, &child, &x, &y, &wx, &wy, &mask);
    xbusy(false);
    if (ok) at = CGPoint{(double)x, (double)y};
    return ok;
}

// Exit handlers of the libraries under Xlib (libXau's) free what an attempt still inside
// XOpenDisplay is using; while one may be, the program ends without running them.
static void hurry() {
    _exit(0);
}

static void finish() {
    xbusy(true);
    if (xdpy) xunbind();
    if (xdpy) XCloseDisplay(xdpy);
    xdpy = nullptr;
    xbusy(false);
    xwatch(nullptr);
    xbury();
    if (xpending()) atexit(hurry);
}

// Everything that belonged to the last display is forgotten before the new one is used.
static void adopt(Display* d) {
    xdpy = d;
    xwatch(d);
    xkeyboard();
}

static bool xstart() {
    // A server that closes the connection must not take the program with it.
    signal(SIGPIPE, SIG_IGN);
    Display* d = xopen(startwaitns);
    xbusy(true);
    if (d) adopt(d);
    xbusy(false);
    return xdpy != nullptr;
}

// A display lost or never reached is tried again as events come, never waited on.
static void revive() {
    xbury();
    Display* d = xopen(0);
    if (d) adopt(d);
}

// X coordinates are 16-bit signed; false for a coordinate that names no place at all.
static bool pixel(double v, int& out) {
    if (!std::isfinite(v)) return false;
    out = (int)std::lround(std::fmin(std::fmax(v, -32768.0), 32767.0));
    return true;
}

static void warp(CGPoint p) {
    int x, y;
    if (pixel(p.x, x) && pixel(p.y, y)) XTestFakeMotionEvent(xdpy, -1, x, y, CurrentTime);
}

// X button numbers: 1 left, 2 middle, 3 right; 0 for a type that presses nothing.
static unsigned xbutton(CGEventType type) {
    switch (type) {
    case kCGEventLeftMouseDown:
    case kCGEventLeftMouseUp:
        return 1;
    case kCGEventRightMouseDown:
    case kCGEventRightMouseUp:
        return 3;
    case kCGEventOtherMouseDown:
    case kCGEventOtherMouseUp:
        return 2;
    default:
        return 0;
    }
}

static void pointer(const qevent& ev) {
    switch (ev.type) {
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged:
    case kCGEventOtherMouseDragged:
        warp(ev.loc);
        return;
    default:
        break;
    }
    unsigned b = xbutton(ev.type);
    if (!b) return;
    warp(ev.loc);
    if (!xdpy) return;
    bool down = ev.type == kCGEventLeftMouseDown || ev.type == kCGEventRightMouseDown ||
                ev.type == kCGEventOtherMouseDown;
    XTestFakeButtonEvent(xdpy, b, down, CurrentTime);
}

// Wheel steps are buttons in X: up and down on 4 and 5, left and right on 6 and 7.
static void wheelclicks(int32_t d, unsigned up, unsigned down) {
    long n = std::labs((long)d);
    if (n > clickcap) n = clickcap;
    // Losing the connection clears xdpy at any call, so each call is checked for.
    for (long i = 0; i < n && xdpy; i++) {
        XTestFakeButtonEvent(xdpy, d > 0 ? up : down, True, CurrentTime);
        if (xdpy) XTestFakeButtonEvent(xdpy, d > 0 ? up : down, False, CurrentTime);
    }
}

static void xwheel(const qevent& ev) {
    // A pixel delta has no count of clicks; the program scrolls by lines only.
    if (ev.unit != kCGScrollEventUnitLine) return;
    if (ev.wheels >= 1) wheelclicks(ev.d[0], 4, 5);
    if (ev.wheels >= 2) wheelclicks(ev.d[1], 6, 7);
}

static void xkeyevent(const qevent& ev) {
    unsigned kc = xkey(ev.code);
    if (!kc) return;
    if (ev.type == kCGEventKeyDown || ev.type == kCGEventKeyUp)
        xpress(kc, ev.type == kCGEventKeyDown);
    else if (ev.type == kCGEventFlagsChanged)
        xpress(kc, ev.down);
}

static void hand(const qevent& ev) {
    switch (ev.kind) {
    case qmouse:
        pointer(ev);
        break;
    case qscroll:
        xwheel(ev);
        break;
    case qkey:
        if (ev.hastext)
            xtype(ev);
        else
            xkeyevent(ev);
        break;
    case qnull:
        return;
    }
    // Nothing else reads the connection, so what the server sends unasked is taken in now
    // and then, before it can fill the socket.
    if (++count % 1024 == 0) xdrain();
    if (xdpy) XFlush(xdpy);
}

static void xdeliver(const qevent& ev, CGEventTapLocation tap) {
    if (tap != kCGHIDEventTap) return;
    xbusy(true);
    if (!xdpy) revive();
    if (xdpy) hand(ev);
    xbusy(false);
}

extern const backend x11backend = {xstart, xdeliver, finish, xpointer, nullptr, nullptr};
