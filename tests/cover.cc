#include "tests/cover.h"

Window cover(Display* d, long mask) {
    int s = DefaultScreen(d);
    XSetWindowAttributes a = {};
    a.override_redirect = True;
    a.event_mask = mask | StructureNotifyMask;
    Window w = XCreateWindow(d, RootWindow(d, s), 0, 0, (unsigned)DisplayWidth(d, s),
                             (unsigned)DisplayHeight(d, s), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, w);
    XEvent e;
    do XWindowEvent(d, w, StructureNotifyMask, &e);
    while (e.type != MapNotify);
    return w;
}
