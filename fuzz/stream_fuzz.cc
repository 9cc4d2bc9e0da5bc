// A whole input stream through the real read loop and dispatch into the stand-in. After every
// input: no event is left unreleased, and every posted event is one the handlers can make.
#include "intake/commands.h"
#include "intake/loop.h"
#include "intake/startup.h"
#include "platform/quartz/trace.h"
#include "synth/state.h"
#include "tests/watch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

static int input = -1;

static const CGEventFlags modbits = kCGEventFlagMaskAlphaShift | kCGEventFlagMaskShift |
                                    kCGEventFlagMaskControl | kCGEventFlagMaskAlternate |
                                    kCGEventFlagMaskCommand;

static void expect(bool ok, const char* what, size_t at) {
    if (ok) return;
    fprintf(stderr, "stream: %s (record entry %zu)\n", what, at);
    abort();
}

// The pairs of type and button that a pointer command can post.
static bool mousepair(CGEventType type, CGMouseButton b) {
    switch (type) {
    case kCGEventLeftMouseDown:
    case kCGEventLeftMouseUp:
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
        return b == kCGMouseButtonLeft;
    case kCGEventRightMouseDown:
    case kCGEventRightMouseUp:
    case kCGEventRightMouseDragged:
        return b == kCGMouseButtonRight;
    case kCGEventOtherMouseDown:
    case kCGEventOtherMouseUp:
        return b == kCGMouseButtonCenter;
    default:
        return false;
    }
}

// Presses and releases carry a click count; moves and drags none.
static bool clicktype(CGEventType type) {
    return type == kCGEventLeftMouseDown || type == kCGEventLeftMouseUp ||
           type == kCGEventRightMouseDown || type == kCGEventRightMouseUp ||
           type == kCGEventOtherMouseDown || type == kCGEventOtherMouseUp;
}

// UTF-16 with every surrogate in a pair.
static bool utf16ok(const std::vector<UniChar>& u) {
    for (size_t i = 0; i < u.size(); i++) {
        bool high = u[i] >= 0xD800 && u[i] <= 0xDBFF;
        bool low = u[i] >= 0xDC00 && u[i] <= 0xDFFF;
        if (low) return false;
        if (high && !(i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)) return false;
        if (high) i++;
    }
    return true;
}

static void checkkey(const qevent& e, size_t at) {
    expect(e.type == kCGEventKeyDown || e.type == kCGEventKeyUp || e.type == kCGEventFlagsChanged,
           "key event type", at);
    if (e.type != kCGEventFlagsChanged) expect(e.down == (e.type == kCGEventKeyDown), "down", at);
    if (e.hastext) {
        // Typed text: key 0, the platform's flags, one character (or a piece of at most 20 units).
        expect(e.code == 0 && e.type != kCGEventFlagsChanged && !e.hasflags, "typed key", at);
        expect(!e.text.empty() && e.text.size() <= 20 && utf16ok(e.text), "typed text", at);
    } else if (!e.hasflags) {
        expect(e.code == 36 && e.type != kCGEventFlagsChanged, "typed line feed", at);
    } else {
        expect((e.flags & ~modbits) == 0, "key flags", at);
        expect(e.type != kCGEventFlagsChanged || mods.count(e.code), "flags-changed key", at);
    }
}

static void checkevent(const qevent& e, size_t at) {
    switch (e.kind) {
    case qmouse:
        expect(mousepair(e.type, e.button), "mouse type and button", at);
        expect(e.hasclicks == clicktype(e.type) && (!e.hasclicks || e.clicks >= 1), "mouse clicks",
               at);
        expect(e.hasflags && (e.flags & ~modbits) == 0 && !e.hastext, "mouse flags", at);
        return;
    case qscroll:
        expect(e.type == kCGEventScrollWheel && e.unit == kCGScrollEventUnitLine, "scroll", at);
        expect((e.wheels == 1 && e.d[1] == 0 && e.d[2] == 0) ||
                   (e.wheels == 2 && e.d[0] == 0 && e.d[2] == 0),
               "scroll wheels", at);
        expect(!e.hasflags && !e.hastext, "scroll flags", at);
        return;
    case qkey:
        checkkey(e, at);
        return;
    case qnull:
        break;
    }
    expect(false, "event kind", at);
}

// Typing posts each key-down right before its key-up; a typed character is then followed by its
// pause. Only checked when no creation failed, since a failure drops one half of a pair.
static void checkpairs(const std::vector<watchentry>& p) {
    for (size_t i = 0; i < p.size(); i++) {
        const qevent& e = p[i].ev;
        if (p[i].pause || e.kind != qkey || e.hasflags || !e.down) continue;
        expect(i + 1 < p.size() && !p[i + 1].pause && p[i + 1].ev.kind == qkey &&
                   !p[i + 1].ev.down && p[i + 1].ev.code == e.code && p[i + 1].ev.text == e.text &&
                   !p[i + 1].ev.hasflags,
               "key-down without its key-up", i);
        if (e.hastext) expect(i + 2 < p.size() && p[i + 2].pause, "typed pair without pause", i);
    }
}

static void check(bool failures) {
    const std::vector<watchentry>& p = watched();
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i].pause) {
            expect(p[i].us == 4000, "pause length", i);
            continue;
        }
        expect(p[i].tap == kCGHIDEventTap, "tap", i);
        checkevent(p[i].ev, i);
    }
    if (!failures) checkpairs(p);
    expect(liveobjects() == 0, "an event or dictionary was never released", p.size());
    expect((flags & ~modbits) == 0, "flags hold a bit no modifier has", p.size());
    for (const auto& d : down) expect(d.first == 0 || d.first == 2, "down keeps a number", 0);
}

static void pass(const uint8_t* data, size_t size, int failures) {
    resetstate();
    watchposts(true);
    failnext(failures);
    if (ftruncate(input, 0) != 0 || pwrite(input, data, size, 0) != (ssize_t)size ||
        lseek(input, 0, SEEK_SET) != 0) {
        perror("stream: memfd");
        abort();
    }
    readloop(input);
    check(failures > 0);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    traceto(-1);
    startup();
    input = memfd_create("stream", 0);
    if (input < 0) {
        perror("stream: memfd_create");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pass(data, size, 0);
    // Again with the first few creations refused, so that the null paths run on the same lines.
    if (size) pass(data, size, 1 + data[0] % 3);
    return 0;
}
