#include "platform/x11/x11.h"

// Whether caps lock is locked, as this process's own key presses have left it.
static bool locked;
static bool lockedatpress;

void xcapsread() {
    if (!xdpy) return;
    Window root, child;
    int rx, ry, x, y;
    unsigned mask = 0;
    XQueryPointer(xdpy, DefaultRootWindow(xdpy), &root, &child, &rx, &ry, &x, &y, &mask);
    locked = mask & LockMask;
}

bool xcapslocked() {
    return locked;
}

// The caps lock key locks on a press when unlocked and unlocks on the release that follows a
// press made while locked: a press and release toggle it.
void xlockkey(unsigned kc, bool down) {
    if (!(xmods[kc] & LockMask)) return;
    if (down) {
        lockedatpress = locked;
        locked = true;
    } else if (lockedatpress) {
        locked = false;
    }
}
