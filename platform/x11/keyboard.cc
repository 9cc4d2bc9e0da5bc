#include "platform/x11/x11.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdint>
#include <unordered_map>
#include <vector>

bool xheld[256];

// The keysyms of the text being typed, the place of the next one, and how often each is still
// to come: bindings are made ahead for what comes, and kept for it.
static std::vector<KeySym> planned;
static size_t cursor;
static std::unordered_map<KeySym, long> ahead;
// Whether a character of this text waited for a spare keycode in vain: the others do not wait.
static bool starved;
// Whether the pause just ended took in what the server sent, so the next character need not.
static bool drained;
// A pause binds ahead when one of this many code points to come has no key yet.
static const size_t reach = 4;
// How far ahead a batch looks for characters to bind, so that a long text of characters the
// mapping has costs no long search, and how many it lists at most: more than the places any
// server has (two for each of its 248 keycodes).
static const size_t horizon = 1024;
static const size_t listed = 512;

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

bool xwanted(KeySym ks) {
    auto i = ahead.find(ks);
    return i != ahead.end() && i->second > 0;
}

// The keycode and level (0 plain, 1 shifted) that type ks; false when none can.
static bool typable(KeySym ks, unsigned& kc, int& level) {
    return xfind(ks, kc, level) && (level == 0 || xmodkey(ShiftMask));
}

// first (unless NoSymbol), then the text's keysyms to come that no key types, each once, in
// the order they come.
static std::vector<KeySym> unbound(KeySym first) {
    std::vector<KeySym> out;
    if (first != NoSymbol) out.push_back(first);
    unsigned kc;
    int level;
    for (size_t i = cursor; i < planned.size() && i < cursor + horizon && out.size() < listed;
         i++) {
        KeySym ks = planned[i];
        bool seen = false;
        for (KeySym o : out) seen = seen || o == ks;
        if (!seen && !typable(ks, kc, level)) out.push_back(ks);
    }
    return out;
}

// Takes in the server's notices, and binds ahead when a character about to come has no key,
// as many as there are free places.
static void bindahead() {
    xdrain();
    drained = true;
    unsigned kc;
    int level;
    for (size_t i = cursor; i < planned.size() && i < cursor + reach; i++) {
        if (typable(planned[i], kc, level)) continue;
        xbindbatch(unbound(NoSymbol), false);
        if (xdpy) XFlush(xdpy);
        return;
    }
}

void xahead() {
    if (xdpy && !planned.empty()) bindahead();
}

// Line feeds go out as the Return key, not as text, so they are left out of the plan.
void xplan(const std::vector<uint32_t>& cps) {
    planned.clear();
    ahead.clear();
    cursor = 0;
    starved = false;
    for (uint32_t cp : cps) {
        if (cp == 0x0a) continue;
        planned.push_back(keysym(cp));
        ahead[planned.back()]++;
    }
    if (!xdpy) return;
    xdrain();
    drained = true;
    std::vector<KeySym> want = unbound(NoSymbol);
    if (!want.empty()) xbindbatch(want, false);
}

// Moves past ks in the plan; a text typed otherwise than planned ends the plan.
static void typed(KeySym ks) {
    if (cursor < planned.size() && planned[cursor] == ks) {
        ahead[ks]--;
        cursor++;
        return;
    }
    planned.clear();
    ahead.clear();
    cursor = 0;
}

void xpress(unsigned kc, bool down) {
    if (!xdpy || kc > 255) return;
    XTestFakeKeyEvent(xdpy, kc, down, CurrentTime);
    xheld[kc] = down;
    xlockkey(kc, down);
}

static void xtap(unsigned kc) {
    xpress(kc, true);
    xpress(kc, false);
}

static bool cased(KeySym ks) {
    KeySym lower, upper;
    XConvertCase(ks, &lower, &upper);
    return lower != upper;
}

// Presses kc at level with every modifier this process holds lifted for the moment, shift
// pressed if the level needs it and caps lock undone if it would change the case of ks.
static void strike(KeySym ks, unsigned kc, int level) {
    unsigned lifted[256];
    size_t n = 0;
    bool shifted = false;
    for (unsigned k = 0; k < 256; k++) {
        if (!xheld[k] || !(xmods[k] & ~LockMask) || xlocking(k)) continue;
        if (level == 1 && xmods[k] == ShiftMask) {
            shifted = true;
            continue;
        }
        xpress(k, false);
        lifted[n++] = k;
    }
    unsigned shift = level == 1 && !shifted ? xmodkey(ShiftMask) : 0;
    unsigned caps = xmodkey(LockMask);
    bool flip = xcapslocked() && caps && !xheld[caps] && cased(ks);
    if (shift) xpress(shift, true);
    if (flip) xtap(caps);
    xtap(kc);
    xpressed(kc, level);
    if (flip) xtap(caps);
    if (shift) xpress(shift, false);
    for (size_t i = 0; i < n; i++) xpress(lifted[i], true);
}

// Types one keysym, binding it (with what comes after it) when no key has it yet.
static void typesym(KeySym ks) {
    unsigned kc;
    int level;
    if (!typable(ks, kc, level)) {
        if (!xbindbatch(unbound(ks), !starved)) starved = true;
        if (!xdpy || !typable(ks, kc, level)) return;
    }
    strike(ks, kc, level);
}

void xtype(const qevent& ev) {
    if (ev.type != kCGEventKeyDown) return;
    if (!drained) xdrain();
    drained = false;
    for (uint32_t cp : codepoints(ev)) {
        if (!xdpy) return;
        KeySym ks = keysym(cp);
        typesym(ks);
        typed(ks);
    }
}

void xkeyboard() {
    for (bool& h : xheld) h = false;
    drained = false;
    xreadmap();
    xspares();
    xcapsread();
}
