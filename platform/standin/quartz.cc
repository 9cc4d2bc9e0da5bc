// The model of the Quartz calls the program makes, and the hooks in-process tests use.
#include "platform/click.h"
#include "platform/clock.h"
#include "platform/nap.h"
#include "platform/standin/deliver.h"
#include "platform/standin/standin.h"
#include "platform/standin/trace.h"

#include <set>

struct standin_string {
    const char* name;
};
struct standin_boolean {
    bool value;
};
struct standin_dictionary {
    std::vector<const void*> keys;
    std::vector<const void*> values;
};
struct standin_source {
    CGEventSourceStateID state;
};

static const standin_string prompt = {"AXTrustedCheckOptionPrompt"};
static const standin_boolean yes = {true};
static const standin_boolean no = {false};

extern "C" {
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       nullptr, nullptr,
                                                                nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, nullptr, nullptr, nullptr,
                                                                    nullptr};
const CFBooleanRef kCFBooleanTrue = &yes;
const CFBooleanRef kCFBooleanFalse = &no;
CFStringRef kAXTrustedCheckOptionPrompt = &prompt;
}

static long live;
static int64_t frozen = -1;
static int failing;
static bool recording;
static std::vector<standin_post> posts;
static std::set<const void*> dicts;

static bool refuse() {
    if (failing <= 0) return false;
    failing--;
    return true;
}

static CGEventRef make(standin_kind kind, CGEventType type) {
    traceopen();
    if (refuse()) return nullptr;
    live++;
    CGEventRef e = new standin_event();
    e->kind = kind;
    e->type = type;
    return e;
}

extern "C" {

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks*,
                                   const CFDictionaryValueCallBacks*) {
    traceopen();
    if (refuse()) return nullptr;
    live++;
    standin_dictionary* d = new standin_dictionary();
    for (CFIndex i = 0; i < numValues; i++) {
        d->keys.push_back(keys[i]);
        d->values.push_back(values[i]);
    }
    dicts.insert(d);
    return d;
}

void CFRelease(CFTypeRef cf) {
    traceopen();
    live--;
    auto it = dicts.find(cf);
    if (it != dicts.end()) {
        dicts.erase(it);
        delete static_cast<const standin_dictionary*>(cf);
        return;
    }
    delete static_cast<const standin_event*>(cf);
}

Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options) {
    traceopen();
    int64_t t = traceclock();
    bool ask = false;
    for (size_t i = 0; options && i < options->keys.size(); i++)
        if (options->keys[i] == kAXTrustedCheckOptionPrompt && options->values[i] == kCFBooleanTrue)
            ask = true;
    tracetrust(ask, t);
    return 0;
}

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID) {
    traceopen();
    // Stamped when called: connecting to a display, below, may take a while.
    int64_t t = traceclock();
    CGEventSourceRef s = new standin_source{stateID};
    attach();
    tracesource(stateID, t);
    return s;
}

CGEventRef CGEventCreate(CGEventSourceRef) {
    CGEventRef e = make(standin_null, kCGEventNull);
    if (!e) return e;
    e->loc = pointerat();
    return e;
}

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton) {
    CGEventRef e = make(standin_mouse, mouseType);
    if (!e) return e;
    e->loc = mouseCursorPosition;
    e->button = mouseButton;
    return e;
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef, CGKeyCode virtualKey, bool keyDown) {
    CGEventRef e = make(standin_key, keyDown ? kCGEventKeyDown : kCGEventKeyUp);
    if (!e) return e;
    e->code = virtualKey;
    e->down = keyDown;
    return e;
}

CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef, CGScrollEventUnit units,
                                          uint32_t wheelCount, int32_t wheel1, int32_t wheel2,
                                          int32_t wheel3) {
    CGEventRef e = make(standin_scroll, kCGEventScrollWheel);
    if (!e) return e;
    e->unit = units;
    e->wheels = wheelCount;
    e->d[0] = wheel1;
    e->d[1] = wheel2;
    e->d[2] = wheel3;
    return e;
}

void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount stringLength,
                                     const UniChar* unicodeString) {
    traceopen();
    event->hastext = true;
    event->text.assign(unicodeString, unicodeString + stringLength);
}

void CGEventSetType(CGEventRef event, CGEventType type) {
    traceopen();
    event->type = type;
}

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) {
    traceopen();
    event->hasflags = true;
    event->flags = flags;
}

void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value) {
    traceopen();
    if (field != kCGMouseEventClickState) return;
    event->hasclicks = true;
    event->clicks = value;
}

CGPoint CGEventGetLocation(CGEventRef event) {
    traceopen();
    return event->loc;
}

void CGEventPost(CGEventTapLocation tap, CGEventRef event) {
    traceopen();
    // The program makes null events only to read the pointer's place; none reaches the world.
    if (event->kind == standin_null) return;
    if (!tracing() && !recording) {
        deliver(*event, tap);
        return;
    }
    int64_t t = traceclock();
    tracepost(*event, tap, t);
    if (recording) posts.push_back({*event, tap, false, 0, t});
    deliver(*event, tap);
}
}

int64_t clickinterval() {
    return 500000000;
}

int64_t clicknow() {
    return frozen >= 0 ? frozen : nsnow();
}

void standin_clock(int64_t ns) {
    frozen = ns;
}

long standin_live() {
    return live;
}
void standin_fail(int n) {
    failing = n;
}

void standin_record(bool on) {
    recording = on;
    posts.clear();
}

const std::vector<standin_post>& standin_posts() {
    return posts;
}

void napped(long us) {
    if (recording) {
        standin_post p = {};
        p.pause = true;
        p.us = us;
        p.t = traceclock();
        posts.push_back(p);
    }
}

std::vector<uint32_t> standin_codepoints(const standin_event& ev) {
    const std::vector<UniChar>& u = ev.text;
    std::vector<uint32_t> out;
    for (size_t i = 0; i < u.size(); i++) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
            i++;
        } else if (c < 0xD800 || c > 0xDFFF) {
            out.push_back(c);
        }
    }
    return out;
}
