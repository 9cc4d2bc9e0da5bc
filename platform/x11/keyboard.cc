#include "platform/clock.h"
#include "platform/x11/x11.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

// The keyboard mapping as this process last read or changed it: keysyms per keycode from lo
// to hi, and for each keycode the modifier bits it sets.
static int lo, hi, per;
static std::vector<KeySym> syms;
static unsigned char modbits[256];

// Keycodes that had no keysym at start, bound on demand to what the mapping cannot type: two
// keysyms each, the second typed with shift. A binding stays while the program runs, so a
// repeated character costs no new mapping; the least recently used one gives way when all
// are taken.
struct slot {
    unsigned code;
    KeySym sym[2];
    unsigned long used[2];
    long long at[2]; // when each was last pressed, in microseconds
};
// A client looks a key event's keysym up in the mapping as it stands when the client gets to
// the event, not as it stood when the key was pressed: a binding changed too soon after its
// key was pressed makes a busy client read the new keysym. So a binding is kept this long
// after its last press, before it is rebound or, at the end, unbound.
static const long long settle = 250000;
static std::vector<slot> pool;
static unsigned long uses;
// Mapping notices still to come for bindings of our own, which need no re-reading.
static long ours;
// Whether caps lock is locked, as this process's own key presses have left it.
static bool capslocked;
static bool capswas;

// What this process has bound, for the thread that undoes it when a signal ends the program;
// set before the binding is sent, so that it never holds less than the server does.
static std::atomic<KeySym> bound[256][2];
static std::atomic<long long> lastpress;
std::atomic<bool> xstopping;

bool xheld[256];

static KeySym symat(unsigned kc, int level) {
    if ((int)kc < lo || (int)kc > hi || level >= per) return NoSymbol;
    return syms[(size_t)((int)kc - lo) * (size_t)per + (size_t)level];
}

static bool unbound(unsigned kc) {
    for (int j = 0; j < per; j++)
        if (symat(kc, j) != NoSymbol) return false;
    return true;
}

// Xlib calls below may lose the connection, which makes xdpy null: each call is preceded by
// a check unless nothing since the last one could have lost it.
static void readmap() {
    if (!xdpy) return;
    int n = 0;
    KeySym* m = XGetKeyboardMapping(xdpy, (KeyCode)lo, hi - lo + 1, &n);
    if (!m) return;
    per = n;
    syms.assign(m, m + (size_t)(hi - lo + 1) * (size_t)n);
    XFree(m);
    XModifierKeymap* mm = xdpy ? XGetModifierMapping(xdpy) : nullptr;
    if (!mm) return;
    for (unsigned char& b : modbits) b = 0;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < mm->max_keypermod; j++)
            modbits[mm->modifiermap[i * mm->max_keypermod + j]] |= (unsigned char)(1u << i);
    modbits[0] = 0;
    XFreeModifiermap(mm);
}

void xkeyboard() {
    pool.clear();
    ours = 0;
    for (bool& h : xheld) h = false;
    for (auto& b : bound) b[0] = b[1] = NoSymbol;
    XDisplayKeycodes(xdpy, &lo, &hi);
    readmap();
    for (int kc = lo; kc <= hi; kc++)
        if (unbound((unsigned)kc) && !modbits[kc])
            pool.push_back({(unsigned)kc, {NoSymbol, NoSymbol}, {0, 0}, {0, 0}});
    if (!xdpy) return;
    Window root, child;
    int rx, ry, x, y;
    unsigned mask = 0;
    XQueryPointer(xdpy, DefaultRootWindow(xdpy), &root, &child, &rx, &ry, &x, &y, &mask);
    capslocked = mask & LockMask;
}

static long long usnow() {
    return nsnow() / 1000;
}

// Waits until the press at time t has settled.
static void settled(long long t) {
    long long left = t + settle - usnow();
    if (left <= 0) return;
    if (xdpy) XFlush(xdpy);
    timespec ts = nsspan(left * 1000);
    while (nanosleep(&ts, &ts) != 0) {
    }
}

static slot* slotof(unsigned kc) {
    for (slot& s : pool)
        if (s.code == kc) return &s;
    return nullptr;
}

// After a change this process did not make (a new layout, say), a bound slot may have been
// overwritten and a free one taken: such slots leave the pool.
// What the mapping holds at a level of a slot: a level in no use repeats the other, since a
// keycode with one keysym types it in lower case unshifted when it has one.
static KeySym mapped(const slot& s, int level) {
    return s.sym[level] != NoSymbol ? s.sym[level] : s.sym[1 - level];
}

// Whether a keycode's n keysyms m are a binding of ours, two the keysyms bound: the server may
// report them again as the second group's.
static bool ours2(const KeySym* m, int n, const KeySym two[2]) {
    if (n < 2 || (two[0] == NoSymbol && two[1] == NoSymbol)) return false;
    for (int j = 0; j < n; j++)
        if (m[j] != two[j % 2] && (j < 2 || m[j] != NoSymbol)) return false;
    return true;
}

static bool holds(const slot& s) {
    if ((int)s.code < lo || (int)s.code > hi) return false;
    KeySym two[2] = {mapped(s, 0), mapped(s, 1)};
    return ours2(&syms[(size_t)((int)s.code - lo) * (size_t)per], per, two);
}

static void reconcile() {
    std::vector<slot> kept;
    for (const slot& s : pool) {
        if (unbound(s.code))
            kept.push_back({s.code, {NoSymbol, NoSymbol}, {0, 0}, {0, 0}});
        else if (holds(s))
            kept.push_back(s);
    }
    pool = kept;
}

void xdrain() {
    while (xdpy && XEventsQueued(xdpy, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(xdpy, &e);
        if (e.type != MappingNotify || e.xmapping.request == MappingPointer) continue;
        bool mine = e.xmapping.request == MappingKeyboard && e.xmapping.count == 1 &&
                    slotof((unsigned)e.xmapping.first_keycode);
        if (mine && ours > 0) {
            ours--;
            continue;
        }
        readmap();
        reconcile();
    }
}

static unsigned modkey(unsigned bit);

// The least recently used binding, of the plain ones alone when plain is set or there is no
// shift key to reach the others.
static slot* oldest(bool plain, int& level) {
    slot* s = nullptr;
    int levels = plain || !modkey(ShiftMask) ? 1 : 2;
    for (slot& p : pool)
        for (int j = 0; j < levels; j++)
            if (!s || p.used[j] < s->used[level]) {
                s = &p;
                level = j;
            }
    return s;
}

// Sends the slot's keysyms with the one at level set to ks; false when the program is being
// stopped by a signal, whose handling must not meet a binding it did not see.
static bool rebind(slot& s, int level, KeySym ks) {
    slot next = s;
    next.sym[level] = ks;
    KeySym two[2] = {mapped(next, 0), mapped(next, 1)};
    XLockDisplay(xdpy);
    bool go = !xstopping;
    if (go) {
        bound[s.code][0] = two[0];
        bound[s.code][1] = two[1];
        XChangeKeyboardMapping(xdpy, (int)s.code, 2, two, 1);
    }
    XUnlockDisplay(xdpy);
    if (!go) return false;
    s.sym[level] = ks;
    for (int j = 0; j < per; j++)
        syms[(size_t)((int)s.code - lo) * (size_t)per + (size_t)j] = j < 2 ? two[j] : NoSymbol;
    return true;
}

// Binds ks in the least recently used place of the pool; the keycode and level, or false.
static bool bindsym(KeySym ks, bool plain, unsigned& kc, int& level) {
    if (!xdpy) return false;
    level = 0;
    slot* s = oldest(plain, level);
    if (!s) return false;
    if (s->sym[level] != NoSymbol) settled(s->at[level]);
    if (!xdpy || !rebind(*s, level, ks)) return false;
    ours++;
    kc = s->code;
    return true;
}

// The keycode and level (0 plain, 1 shifted) that type ks under the mapping; false if none.
// Modifier keys are passed over: pressing one would change the state, not type.
static bool findsym(KeySym ks, unsigned& kc, int& level) {
    for (int k = lo; k <= hi; k++) {
        if (modbits[k]) continue;
        for (int j = 0; j < 2; j++) {
            if (symat((unsigned)k, j) != ks) continue;
            kc = (unsigned)k;
            level = j;
            return true;
        }
    }
    return false;
}

// Lock keys change their lock on release too, so a held one is left alone.
static bool locking(unsigned kc) {
    KeySym ks = symat(kc, 0);
    return ks == XK_Caps_Lock || ks == XK_Shift_Lock || ks == XK_Num_Lock || ks == XK_Scroll_Lock;
}

static unsigned modkey(unsigned bit) {
    for (int k = lo; k <= hi; k++)
        if (modbits[k] == bit) return (unsigned)k;
    return 0;
}

static bool cased(KeySym ks) {
    KeySym lower, upper;
    XConvertCase(ks, &lower, &upper);
    return lower != upper;
}

// Code points with a key of their own in X type as that key; the others follow the rule
// for Unicode keysyms (Latin-1 as itself, the rest at 0x01000000 up).
static KeySym keysym(uint32_t cp) {
    switch (cp) {
    case 0x08:
    case 0x09:
    case 0x0a:
    case 0x0d:
    case 0x1b:
        return 0xff00 | cp;
    case 0x7f:
        return XK_Delete;
    }
    if ((cp >= 0x20 && cp < 0x7f) || (cp >= 0xa0 && cp <= 0xff)) return cp;
    return 0x01000000 + cp;
}

// The caps lock key locks on a press when unlocked and unlocks on the release that follows
// a press made while locked: a press and release toggle it.
static void lockkey(unsigned kc, bool down) {
    if (!(modbits[kc] & LockMask)) return;
    if (down) {
        capswas = capslocked;
        capslocked = true;
    } else if (capswas) {
        capslocked = false;
    }
}

void xpress(unsigned kc, bool down) {
    if (!xdpy || kc > 255) return;
    XTestFakeKeyEvent(xdpy, kc, down, CurrentTime);
    xheld[kc] = down;
    lockkey(kc, down);
}

static void xtap(unsigned kc) {
    xpress(kc, true);
    xpress(kc, false);
}

static void mark(unsigned kc, int level) {
    slot* s = slotof(kc);
    if (!s) return;
    s->used[level] = ++uses;
    s->at[level] = usnow();
    lastpress = s->at[level];
}

// Types one keysym with every modifier this process holds lifted for the moment, shift
// pressed if the level needs it and caps lock undone if it would change the case.
static void typesym(KeySym ks) {
    unsigned kc;
    int level;
    if (!findsym(ks, kc, level) || (level == 1 && !modkey(ShiftMask)))
        if (!bindsym(ks, false, kc, level)) return;
    mark(kc, level);
    unsigned lifted[256];
    size_t n = 0;
    bool shifted = false;
    for (unsigned k = 0; k < 256; k++) {
        if (!xheld[k] || !(modbits[k] & ~LockMask) || locking(k)) continue;
        if (level == 1 && modbits[k] == ShiftMask) {
            shifted = true;
            continue;
        }
        xpress(k, false);
        lifted[n++] = k;
    }
    unsigned shift = level == 1 && !shifted ? modkey(ShiftMask) : 0;
    unsigned caps = modkey(LockMask);
    bool flip = capslocked && caps && !xheld[caps] && cased(ks);
    if (shift) xpress(shift, true);
    if (flip) xtap(caps);
    xtap(kc);
    mark(kc, level);
    if (flip) xtap(caps);
    if (shift) xpress(shift, false);
    for (size_t i = 0; i < n; i++) xpress(lifted[i], true);
}

unsigned xsymkey(KeySym ks) {
    unsigned kc;
    int level;
    if (!xdpy) return 0;
    if (!findsym(ks, kc, level) || level != 0)
        if (!bindsym(ks, true, kc, level)) return 0;
    mark(kc, level);
    return kc;
}

void xtype(const qevent& ev) {
    if (ev.type != kCGEventKeyDown) return;
    xdrain();
    for (uint32_t cp : codepoints(ev))
        if (xdpy) typesym(keysym(cp));
}

void xunbind() {
    long long last = 0;
    for (const slot& s : pool)
        for (int j = 0; j < 2; j++)
            if (s.sym[j] != NoSymbol && s.at[j] > last) last = s.at[j];
    if (last) settled(last);
    xdrain();
    if (!xdpy) return;
    readmap();
    KeySym none = NoSymbol;
    for (const slot& s : pool)
        if (xdpy && holds(s)) XChangeKeyboardMapping(xdpy, (int)s.code, 1, &none, 1);
    for (auto& b : bound) b[0] = b[1] = NoSymbol;
}

// Runs on the thread that handles the stopping signals, with the display locked, so that the
// main thread makes no Xlib call meanwhile; reads nothing the main thread writes unlocked.
void xunbindall(Display* d) {
    long long left = lastpress + settle - usnow();
    if (left > 0) {
        timespec ts = nsspan(left * 1000);
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    KeySym none = NoSymbol;
    for (unsigned kc = 0; kc < 256; kc++) {
        KeySym two[2] = {bound[kc][0], bound[kc][1]};
        if (two[0] == NoSymbol && two[1] == NoSymbol) continue;
        int n = 0;
        KeySym* m = XGetKeyboardMapping(d, (KeyCode)kc, 1, &n);
        bool mine = m && ours2(m, n, two);
        if (m) XFree(m);
        if (mine) XChangeKeyboardMapping(d, (int)kc, 1, &none, 1);
    }
    XSync(d, False);
}
