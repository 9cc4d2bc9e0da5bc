#include "platform/post.h"
#include "synth/handlers.h"
#include "synth/state.h"
#include "text/numbers.h"

// Applies a modifier key's press or release to flags. Caps lock toggles on each press and
// ignores its release, as the physical key does.
static void track(int64_t code, bool isdown, CGEventFlags m) {
    if (code == 57) {
        if (isdown) flags ^= m;
    } else if (isdown) {
        flags |= m;
    } else {
        flags &= ~m;
    }
}

void key(const toks& t) {
    auto code = parseInt64(t[1]);
    if (!code) return;
    auto state = parseInt64(t[2]);
    if (!state) return;
    bool isdown = *state == 1;
    auto m = mods.find(*code);
    bool ismod = m != mods.end();
    // No virtual key code lies outside 16 bits; such a line is out of range, like any other.
    if (!ismod && (*code < 0 || *code > 65535)) return;
    if (ismod) track(*code, isdown, m->second);
    CGEventRef e = CGEventCreateKeyboardEvent(src, (CGKeyCode)*code, isdown);
    if (!e) return;
    if (ismod) CGEventSetType(e, kCGEventFlagsChanged);
    CGEventSetFlags(e, flags);
    post(e);
}
