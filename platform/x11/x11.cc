#include "platform/x11/x11.h"
#include "platform/standin/backends.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

Display* xdpy;

// Scroll clicks for one event beyond this are dropped: each click is a press and a release
// that X delivers one by one, and a delta near 2^31 would hold the program for minutes.
static const long clickcap = 1000;
static unsigned long count;

static int quiet(Display*, XErrorEvent*) {
    return 0;
}

// Without these Xlib prints the failure and exits; the program must neither print nor stop
// reading its input because the display went away.
static int lost(Display*) {
    xdpy = nullptr;
    return 0;
}
static void stay(Display*, void*) {}

// Xlib writes to standard error when a server refuses the connection; the program never
// does, so descriptor 2 points at /dev/null while the connection is made.
static int hush() {
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != 2) dup2(null, 2);
    if (null > 2) close(null);
    return saved;
}

static void unhush(int saved) {
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
}

static Display* xconnect() {
    XSetErrorHandler(quiet);
    XSetIOErrorHandler(lost);
    // The server tells only clients that leave XKB alone when the keyboard mapping changes,
    // and typing keeps its copy of the mapping current from those notices.
    XkbIgnoreExtension(True);
    int saved = hush();
    Display* d = XOpenDisplay(nullptr);
    if (d) XSetIOErrorExitHandler(d, stay, nullptr);
    int ev, err, major, minor;
    bool ok = d && XTestQueryExtension(d, &ev, &err, &major, &minor);
    if (d && !ok) XCloseDisplay(d);
    unhush(saved);
    return ok ? d : nullptr;
}

CGPoint pointerat() {
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    if (!xdpy ||
        !XQueryPointer(xdpy, DefaultRootWindow(xdpy), &root, &child, &x, &y, &wx, &wy, &mask))
        return CGPoint{0, 0};
    return CGPoint{(double)x, (double)y};
}

static void finish() {
    if (!xdpy) return;
    xunbind();
    if (xdpy) XCloseDisplay(xdpy);
    xdpy = nullptr;
}

bool xattach() {
    static bool tried;
    if (tried) return xdpy != nullptr;
    tried = true;
    xdpy = xconnect();
    if (!xdpy) return false;
    // A server that closes the connection must not take the program with it.
    signal(SIGPIPE, SIG_IGN);
    xkeyboard();
    atexit(finish);
    return xdpy != nullptr;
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

static void pointer(const standin_event& ev) {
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
    bool down = ev.type == kCGEventLeftMouseDown || ev.type == kCGEventRightMouseDown ||
                ev.type == kCGEventOtherMouseDown;
    XTestFakeButtonEvent(xdpy, b, down, CurrentTime);
}

// Wheel steps are buttons in X: up and down on 4 and 5, left and right on 6 and 7.
static void wheelclicks(int32_t d, unsigned up, unsigned down) {
    long n = std::labs((long)d);
    if (n > clickcap) n = clickcap;
    for (long i = 0; i < n && xdpy; i++) {
        XTestFakeButtonEvent(xdpy, d > 0 ? up : down, True, CurrentTime);
        XTestFakeButtonEvent(xdpy, d > 0 ? up : down, False, CurrentTime);
    }
}

static void xwheel(const standin_event& ev) {
    // A pixel delta has no count of clicks; the program scrolls by lines only.
    if (ev.unit != kCGScrollEventUnitLine) return;
    if (ev.wheels >= 1) wheelclicks(ev.d[0], 4, 5);
    if (ev.wheels >= 2) wheelclicks(ev.d[1], 6, 7);
}

static void xkeyevent(const standin_event& ev) {
    unsigned kc = xkey(ev.code);
    if (!kc) return;
    if (ev.type == kCGEventKeyDown || ev.type == kCGEventKeyUp)
        xpress(kc, ev.type == kCGEventKeyDown);
    else if (ev.type == kCGEventFlagsChanged)
        xpress(kc, ev.down);
}

void xdeliver(const standin_event& ev, CGEventTapLocation tap) {
    if (!xdpy || tap != kCGHIDEventTap) return;
    switch (ev.kind) {
    case standin_mouse:
        pointer(ev);
        break;
    case standin_scroll:
        xwheel(ev);
        break;
    case standin_key:
        if (ev.hastext)
            xtype(ev);
        else
            xkeyevent(ev);
        break;
    case standin_null:
        return;
    }
    // Nothing else reads the connection, so what the server sends unasked is taken in now
    // and then, before it can fill the socket.
    if (++count % 1024 == 0) xdrain();
    if (xdpy) XFlush(xdpy);
}
