#include "platform/evdev.h"
#include "platform/x11/x11.h"

#include <X11/keysym.h>

unsigned xkey(CGKeyCode code) {
    // The evdev keymap puts each key at its evdev code plus 8; X keycodes stop at 255, so a key
    // beyond (fn) has none.
    int ev = evdevkey(code);
    return ev >= 0 && ev + 8 <= 255 ? (unsigned)(ev + 8) : 0;
}

// Keys whose keycode the evdev keymap gives another meaning: Clear sits where Num_Lock is,
// Help has Insert's place, and F13 to F20 are launcher keys there. They go out by keysym.
struct meaning {
    CGKeyCode mac;
    KeySym sym;
};

static const meaning meanings[] = {
    {71, XK_Clear}, {114, XK_Help}, {105, XK_F13}, {107, XK_F14}, {113, XK_F15},
    {106, XK_F16},  {64, XK_F17},   {79, XK_F18},  {80, XK_F19},  {90, XK_F20},
};
static unsigned pressedat[sizeof meanings / sizeof meanings[0]];

bool xmeant(CGKeyCode code, bool down, unsigned& kc) {
    for (size_t i = 0; i < sizeof meanings / sizeof meanings[0]; i++) {
        if (meanings[i].mac != code) continue;
        if (down || !pressedat[i]) pressedat[i] = xsymkey(meanings[i].sym);
        kc = pressedat[i];
        return true;
    }
    return false;
}
