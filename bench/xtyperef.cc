// The least a client must do to type a text through XTest at the typing pace: reads one line of
// UTF-8 from standard input and, for each character, binds a spare keycode to it when the
// keymap has no key for it (one buffered mapping change, nothing awaited), presses and releases
// its key (with shift for the second level), flushes and pauses 4000 us with the program's own
// pause. The X11 typing benchmark measures it beside inputsynth as the floor for the same
// requests.
#include "platform/nap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static std::vector<uint32_t> decode(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (int k = 1; k < n && i + (size_t)k < s.size(); k++)
            cp = cp << 6 | ((unsigned char)s[i + (size_t)k] & 0x3f);
        out.push_back(cp);
        i += (size_t)n;
    }
    return out;
}

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    std::string line;
    for (int c; (c = getchar()) != EOF && c != '\n';) line += (char)c;
    int lo, hi, per;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* m = XGetKeyboardMapping(d, (KeyCode)lo, hi - lo + 1, &per);
    std::vector<unsigned> spare;
    for (int k = lo; k <= hi; k++) {
        bool any = false;
        for (int j = 0; j < per; j++) any = any || m[(k - lo) * per + j] != NoSymbol;
        if (!any) spare.push_back((unsigned)k);
    }
    unsigned shift = XKeysymToKeycode(d, XK_Shift_L);
    size_t turn = 0;
    for (uint32_t cp : decode(line)) {
        KeySym ks = cp >= 0x20 && cp < 0x7f ? cp : 0x01000000 + cp;
        unsigned kc = 0;
        bool up = false;
        for (int k = lo; k <= hi && !kc; k++)
            for (int j = 0; j < 2 && j < per && !kc; j++)
                if (m[(k - lo) * per + j] == ks) kc = (unsigned)k, up = j == 1;
        if (!kc && !spare.empty()) {
            kc = spare[turn++ % spare.size()];
            KeySym two[2] = {ks, ks};
            XChangeKeyboardMapping(d, (int)kc, 2, two, 1);
        }
        if (up) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, kc, True, CurrentTime);
        XTestFakeKeyEvent(d, kc, False, CurrentTime);
        if (up) XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XFlush(d);
        nap(4000);
    }
    XFree(m);
    // The keymap as it was, once the last keys are surely taken in.
    nap(250000);
    KeySym none = NoSymbol;
    for (unsigned kc : spare) XChangeKeyboardMapping(d, (int)kc, 1, &none, 1);
    XCloseDisplay(d);
    return 0;
}
