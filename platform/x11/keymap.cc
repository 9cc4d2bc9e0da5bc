#include "platform/x11/x11.h"

#include <X11/keysym.h>

int xlo, xhi, xper;
static std::vector<KeySym> syms;
unsigned char xmods[256];

KeySym xsymat(unsigned kc, int level) {
    if ((int)kc < xlo || (int)kc > xhi || level >= xper) return NoSymbol;
    return syms[(size_t)((int)kc - xlo) * (size_t)xper + (size_t)level];
}

bool xempty(unsigned kc) {
    for (int j = 0; j < xper; j++)
        if (xsymat(kc, j) != NoSymbol) return false;
    return true;
}

// Xlib calls may lose the connection, which makes xdpy null: each is preceded by a check
// unless nothing since the last one could have lost it.
bool xreadkeys() {
    if (!xdpy) return false;
    int n = 0;
    KeySym* m = XGetKeyboardMapping(xdpy, (KeyCode)xlo, xhi - xlo + 1, &n);
    if (!m) {
        xper = 0;
        syms.clear();
        return false;
    }
    xper = n;
    syms.assign(m, m + (size_t)(xhi - xlo + 1) * (size_t)n);
    XFree(m);
    return true;
}

void xreadmap() {
    if (!xdpy) return;
    XDisplayKeycodes(xdpy, &xlo, &xhi);
    if (!xreadkeys() || !xdpy) return;
    XModifierKeymap* mm = XGetModifierMapping(xdpy);
    if (!mm) return;
    for (unsigned char& b : xmods) b = 0;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < mm->max_keypermod; j++)
            xmods[mm->modifiermap[i * mm->max_keypermod + j]] |= (unsigned char)(1u << i);
    xmods[0] = 0;
    XFreeModifiermap(mm);
}

void xsetrow(unsigned kc, const KeySym two[2]) {
    if ((int)kc < xlo || (int)kc > xhi || xper == 0) return;
    KeySym* r = &syms[(size_t)((int)kc - xlo) * (size_t)xper];
    for (int j = 0; j < xper; j++) r[j] = j < 2 ? two[j] : NoSymbol;
}

bool xfind(KeySym ks, unsigned& kc, int& level) {
    int levels = xper < 2 ? xper : 2;
    for (int k = xlo; k <= xhi; k++) {
        if (xmods[k]) continue;
        for (int j = 0; j < levels; j++) {
            if (xsymat((unsigned)k, j) != ks) continue;
            kc = (unsigned)k;
            level = j;
            return true;
        }
    }
    return false;
}

unsigned xmodkey(unsigned bit) {
    for (int k = xlo; k <= xhi; k++)
        if (xmods[k] == bit) return (unsigned)k;
    return 0;
}

// Lock keys change their lock on release too, so a held one is left alone.
bool xlocking(unsigned kc) {
    KeySym ks = xsymat(kc, 0);
    return ks == XK_Caps_Lock || ks == XK_Shift_Lock || ks == XK_Num_Lock || ks == XK_Scroll_Lock;
}
