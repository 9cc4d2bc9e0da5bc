// The model of the Quartz calls the program makes: CoreFoundation's dictionaries, and
// CoreGraphics events created, adjusted, posted (traced, then delivered) and released.
#include "platform/quartz/outlet.h"
#include "platform/quartz/trace.h"
#include "platform/quartz/watch.h"

#include <set>

// Poisoning a held event needs AddressSanitizer's interface, which not every toolchain ships
// (mingw-w64's does not); where it is missing, nothing is poisoned.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

struct cfstring {
    const char* name;
};
struct cfboolean {
    bool value;
};
struct cfdictionary {
    std::vector<const void*> keys;
    std::vector<const void*> values;
};
struct cgsource {
    CGEventSourceStateID state;
};

static const cfstring prompt = {"AXTrustedCheckOptionPrompt"};
static const cfboolean yes = {true};

extern "C" {
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       nullptr, nullptr,
                                                                nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, nullptr, nullptr, nullptr,
                                                                    nullptr};
const CFBooleanRef kCFBooleanTrue = &yes;
CFStringRef kAXTrustedCheckOptionPrompt = &prompt;
}

static std::set<const void*> dicts;
// Whether posted events go on to a backend; while not, posting one leaves the model only for
// its trace line.
static bool outward;

// The last event released, cleared, for the next one made: a steady stream of commands would
// otherwise take an allocation and a free from the heap for every line. Poisoned while it
// waits, so that under AddressSanitizer a use after release is still caught.
static qevent* spare;

static CGEventRef make(qkind kind, CGEventType type) {
    traceopen();
    if (refusing()) return nullptr;
    counted(1);
    CGEventRef e = spare;
    spare = nullptr;
    if (e)
        ASAN_UNPOISON_MEMORY_REGION(e, sizeof *e);
    else
        e = new qevent();
    e->kind = kind;
    e->type = type;
    return e;
}

extern "C" {

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks*,
                                   const CFDictionaryValueCallBacks*) {
    traceopen();
    if (refusing()) return nullptr;
    counted(1);
    cfdictionary* d = new cfdictionary();
    for (CFIndex i = 0; i < numValues; i++) {
        d->keys.push_back(keys[i]);
        d->values.push_back(values[i]);
    }
    dicts.insert(d);
    return d;
}

void CFRelease(CFTypeRef cf) {
    traceopen();
    counted(-1);
    auto it = dicts.empty() ? dicts.end() : dicts.find(cf);
    if (it != dicts.end()) {
        dicts.erase(it);
        delete static_cast<const cfdictionary*>(cf);
        return;
    }
    CGEventRef e = const_cast<CGEventRef>(static_cast<const qevent*>(cf));
    if (spare) {
        delete e;
        return;
    }
    *e = qevent();
    ASAN_POISON_MEMORY_REGION(e, sizeof *e);
    spare = e;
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
    CGEventSourceRef s = new cgsource{stateID};
    outward = attach();
    tracesource(stateID, t);
    return s;
}

CGEventRef CGEventCreate(CGEventSourceRef) {
    CGEventRef e = make(qnull, kCGEventNull);
    if (!e) return e;
    e->loc = pointerat();
    return e;
}

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton) {
    CGEventRef e = make(qmouse, mouseType);
    if (!e) return e;
    e->loc = mouseCursorPosition;
    e->button = mouseButton;
    return e;
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef, CGKeyCode virtualKey, bool keyDown) {
    CGEventRef e = make(qkey, keyDown ? kCGEventKeyDown : kCGEventKeyUp);
    if (!e) return e;
    e->code = virtualKey;
    e->down = keyDown;
    return e;
}

CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef, CGScrollEventUnit units,
                                          uint32_t wheelCount, int32_t wheel1, int32_t wheel2,
                                          int32_t wheel3) {
    CGEventRef e = make(qscroll, kCGEventScrollWheel);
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
    if (event->kind == qnull) return;
    if (tracing() || watching()) {
        int64_t t = traceclock();
        tracepost(*event, tap, t);
        if (watching()) watchpost(*event, tap, t);
    }
    if (outward) deliver(*event, tap);
}
}
