#include "platform/evdev.h"
#include "platform/x11/x11.h"

unsigned xkey(CGKeyCode code) {
    // The evdev keymap puts each key at its evdev code plus 8, and every Linux backend sends a
    // key as the code that key sends on Linux, whatever the keymap binds to it; X keycodes
    // stop at 255, so a key beyond (fn) has none.
    int ev = evdevkey(code);
    return ev >= 0 && ev + 8 <= 255 ? (unsigned)(ev + 8) : 0;
}
