// Watching the session on macOS through a listen-only event tap, which needs the user's grant
// of Input Monitoring to the program (or to the terminal that runs it).
#include "platform/clock.h"
#include "platform/quartz.h"
#include "record/shape.h"
#include "record/watch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

CFMachPortRef mactap;
bool macheld[128]; // modifier keys down, by virtual key code: their events say only "changed"

int64_t macms() {
    return nsnow() / 1000000;
}

rawev macat(CGEventRef ev, rawkind kind) {
    rawev e;
    e.kind = kind;
    e.ms = macms();
    CGPoint p = CGEventGetLocation(ev);
    e.x = (int)std::lround(p.x);
    e.y = (int)std::lround(p.y);
    return e;
}

// Buttons in X's numbering, which the rest of the recorder uses: 1 left, 2 middle, 3 right.
void macbutton(CGEventRef ev, CGEventType type, bool down) {
    int b = type == kCGEventLeftMouseDown || type == kCGEventLeftMouseUp      ? 1
            : type == kCGEventRightMouseDown || type == kCGEventRightMouseUp  ? 3
            : CGEventGetIntegerValueField(ev, kCGMouseEventButtonNumber) == 2 ? 2
                                                                              : 0;
    if (!b) return;
    rawev e = macat(ev, down ? rpress : rrelease);
    e.button = b;
    seen(e, nsnow());
}

// Each line of a wheel's delta as a step of X's wheel buttons: 4 up, 5 down, 6 left, 7 right.
void macwheel(CGEventRef ev) {
    int64_t d[2] = {CGEventGetIntegerValueField(ev, kCGScrollWheelEventDeltaAxis1),
                    CGEventGetIntegerValueField(ev, kCGScrollWheelEventDeltaAxis2)};
    for (int axis = 0; axis < 2; axis++) {
        for (int64_t i = 0; i < std::llabs(d[axis]) && i < 100; i++) {
            rawev e = macat(ev, rpress);
            e.button = axis == 0 ? (d[axis] > 0 ? 4 : 5) : (d[axis] > 0 ? 6 : 7);
            seen(e, nsnow());
        }
    }
}

// The event's own text, the character it types under the modifiers it was pressed with.
char32_t macchar(CGEventRef ev) {
    UniChar u[4];
    UniCharCount n = 0;
    CGEventKeyboardGetUnicodeString(ev, 4, &n, u);
    if (n == 1 && (u[0] < 0xd800 || u[0] >= 0xe000)) return u[0];
    if (n == 2 && u[0] >= 0xd800 && u[0] < 0xdc00 && u[1] >= 0xdc00 && u[1] < 0xe000)
        return 0x10000 + (((char32_t)u[0] - 0xd800) << 10) + ((char32_t)u[1] - 0xdc00);
    return 0;
}

void mackeyed(CGEventRef ev, bool down) {
    rawev e = macat(ev, down ? rkeydown : rkeyup);
    e.key = e.code = (int)CGEventGetIntegerValueField(ev, kCGKeyboardEventKeycode);
    char32_t c = down ? macchar(ev) : 0;
    e.ch[0] = e.ch[1] = e.ch[2] = c;
    if (down && e.key == stopkey) {
        stopping = bykey;
        return;
    }
    seen(e, nsnow());
}

CGEventFlags macmask(int key) {
    switch (key) {
    case 54:
    case 55:
        return kCGEventFlagMaskCommand;
    case 56:
    case 60:
        return kCGEventFlagMaskShift;
    case 58:
    case 61:
        return kCGEventFlagMaskAlternate;
    case 59:
    case 62:
        return kCGEventFlagMaskControl;
    case 57:
        return kCGEventFlagMaskAlphaShift;
    case 63:
        return kCGEventFlagMaskSecondaryFn;
    default:
        return 0;
    }
}

// A modifier changed: down unless its flag is now clear or the key was already down (the
// other key of its pair still holds the flag). Caps lock reports each toggle once, as a press
// and release of the key.
void macflags(CGEventRef ev) {
    int key = (int)CGEventGetIntegerValueField(ev, kCGKeyboardEventKeycode);
    if (key < 0 || key >= 128) return;
    bool set = (CGEventGetFlags(ev) & macmask(key)) != 0;
    if (key == 57) {
        mackeyed(ev, true);
        mackeyed(ev, false);
        return;
    }
    bool down = set && !macheld[key];
    macheld[key] = down;
    mackeyed(ev, down);
}

CGEventRef mactapped(CGEventTapProxy, CGEventType type, CGEventRef ev, void*) {
    if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
        // The system turns a tap off when it falls behind; it is turned straight back on.
        CGEventTapEnable(mactap, true);
        return ev;
    }
    if (stopping != going) return ev;
    switch (type) {
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged:
    case kCGEventOtherMouseDragged:
        seen(macat(ev, rmove), nsnow());
        break;
    case kCGEventLeftMouseDown:
    case kCGEventRightMouseDown:
    case kCGEventOtherMouseDown:
        macbutton(ev, type, true);
        break;
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseUp:
    case kCGEventOtherMouseUp:
        macbutton(ev, type, false);
        break;
    case kCGEventScrollWheel:
        macwheel(ev);
        break;
    case kCGEventKeyDown:
    case kCGEventKeyUp:
        mackeyed(ev, type == kCGEventKeyDown);
        break;
    case kCGEventFlagsChanged:
        macflags(ev);
        break;
    default:
        break;
    }
    return ev;
}

CGEventMask macevents() {
    const CGEventType types[] = {
        kCGEventMouseMoved,
        kCGEventLeftMouseDragged,
        kCGEventRightMouseDragged,
        kCGEventOtherMouseDragged,
        kCGEventLeftMouseDown,
        kCGEventRightMouseDown,
        kCGEventOtherMouseDown,
        kCGEventLeftMouseUp,
        kCGEventRightMouseUp,
        kCGEventOtherMouseUp,
        kCGEventScrollWheel,
        kCGEventKeyDown,
        kCGEventKeyUp,
        kCGEventFlagsChanged,
    };
    CGEventMask m = 0;
    for (CGEventType t : types) m |= (CGEventMask)1 << t;
    return m;
}

} // namespace

int observe() {
    // The request prompts the user once; until the grant is given, no tap sees a key.
    if (!CGPreflightListenEventAccess() && !CGRequestListenEventAccess()) {
        fputs("inputsynth-record: this program may not watch input: allow it (or the terminal "
              "that runs it) under System Settings, Privacy & Security, Input Monitoring, then "
              "start it again\n",
              stderr);
        return 1;
    }
    mactap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap,
                              kCGEventTapOptionListenOnly, macevents(), mactapped, nullptr);
    if (!mactap) {
        fputs("inputsynth-record: the system refused an event tap\n", stderr);
        return 1;
    }
    CFRunLoopSourceRef loopsrc = CFMachPortCreateRunLoopSource(nullptr, mactap, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), loopsrc, kCFRunLoopCommonModes);
    CGEventTapEnable(mactap, true);
    announce("the macOS session");
    while (stopping == going) {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false);
        if (!emit(false)) return 0;
    }
    return 0;
}
