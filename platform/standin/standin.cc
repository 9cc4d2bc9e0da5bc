#include "standin.h"
#include "deliver.h"
#include "nap.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <unistd.h>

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
const CFStringRef kAXTrustedCheckOptionPrompt = &prompt;
}

// -2 until the first call looks at descriptor 3; -1 once the trace is off for good.
static int tracefd = -2;
static long long t0;
static long live;
static int failing;
static bool recording;
static std::vector<standin_post> posts;
static std::set<const void*> dicts;

static long long clock_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Every entry point calls this first: the trace's clock starts at the first call, and whether
// there is a trace at all is decided by how the process was started.
static void begin() {
    if (tracefd != -2) return;
    t0 = clock_us();
    int fl = fcntl(3, F_GETFL);
    bool writable = fl != -1 && ((fl & O_ACCMODE) == O_WRONLY || (fl & O_ACCMODE) == O_RDWR);
    tracefd = writable ? 3 : -1;
    // A reader that goes away must not take the program with it; a failed write ends the trace.
    if (writable) signal(SIGPIPE, SIG_IGN);
}

static long long elapsed() {
    return clock_us() - t0;
}

static void emit(std::string line) {
    line += '\n';
    size_t done = 0;
    while (tracefd >= 0 && done < line.size()) {
        ssize_t n = write(tracefd, line.data() + done, line.size() - done);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            // A reader that set the pipe non-blocking is slow, not gone.
            pollfd p = {tracefd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            tracefd = -1;
        }
    }
}

static bool tracing() {
    return tracefd >= 0;
}

static bool refuse() {
    if (failing <= 0) return false;
    failing--;
    return true;
}

static CGEventRef make(standin_kind kind, CGEventType type) {
    begin();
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
    begin();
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
    begin();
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
    begin();
    bool ask = false;
    for (size_t i = 0; options && i < options->keys.size(); i++)
        if (options->keys[i] == kAXTrustedCheckOptionPrompt && options->values[i] == kCFBooleanTrue)
            ask = true;
    if (tracing()) {
        char buf[64];
        snprintf(buf, sizeof buf, "trust prompt=%d t=%lld", ask ? 1 : 0, elapsed());
        emit(buf);
    }
    return 0;
}

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID) {
    begin();
    CGEventSourceRef s = new standin_source{stateID};
    attach();
    if (tracing()) {
        char buf[64];
        snprintf(buf, sizeof buf, "source state=%" PRId32 " t=%lld", stateID, elapsed());
        emit(buf);
    }
    return s;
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
    begin();
    event->hastext = true;
    event->text.assign(unicodeString, unicodeString + stringLength);
}

void CGEventSetType(CGEventRef event, CGEventType type) {
    begin();
    event->type = type;
}

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) {
    begin();
    event->hasflags = true;
    event->flags = flags;
}

void CGEventPost(CGEventTapLocation tap, CGEventRef event) {
    begin();
    if (!tracing() && !recording) {
        deliver(*event, tap);
        return;
    }
    long long t = elapsed();
    if (tracing()) emit(standin_line(*event, tap, t));
    if (recording) posts.push_back({*event, tap, false, 0, t});
    deliver(*event, tap);
}
}

static std::string text(const standin_event& ev) {
    if (!ev.hastext) return "-";
    std::string s;
    char unit[8];
    for (size_t i = 0; i < ev.text.size(); i++) {
        snprintf(unit, sizeof unit, i ? ",%04x" : "%04x", (unsigned)ev.text[i]);
        s += unit;
    }
    return s;
}

static std::string flagtext(const standin_event& ev) {
    if (!ev.hasflags) return "unset";
    char buf[24];
    snprintf(buf, sizeof buf, "0x%" PRIx64, (uint64_t)ev.flags);
    return buf;
}

std::string standin_line(const standin_event& ev, CGEventTapLocation tap, int64_t t) {
    char buf[256];
    std::string f = flagtext(ev);
    switch (ev.kind) {
    case standin_mouse:
        snprintf(buf, sizeof buf, "mouse type=%u x=%.17g y=%.17g button=%u flags=%s tap=%u t=%lld",
                 ev.type, ev.loc.x, ev.loc.y, ev.button, f.c_str(), tap, (long long)t);
        return buf;
    case standin_scroll:
        snprintf(buf, sizeof buf,
                 "scroll type=%u unit=%u wheels=%u d1=%d d2=%d d3=%d flags=%s tap=%u t=%lld",
                 ev.type, ev.unit, ev.wheels, ev.d[0], ev.d[1], ev.d[2], f.c_str(), tap,
                 (long long)t);
        return buf;
    case standin_key:
        break;
    }
    snprintf(buf, sizeof buf, "key type=%u code=%u down=%d text=", ev.type, (unsigned)ev.code,
             ev.down ? 1 : 0);
    std::string s = buf;
    s += text(ev);
    snprintf(buf, sizeof buf, " flags=%s tap=%u t=%lld", f.c_str(), tap, (long long)t);
    return s + buf;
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

void standin_trace(int fd) {
    begin();
    tracefd = fd;
}

// Linux lets every sleep overshoot by its timer slack (50 microseconds by default); the pause
// is meant to pace typing at its nominal rate, so the slack goes down to the least allowed.
void tune() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void napped(long us) {
    if (recording) {
        standin_post p = {};
        p.pause = true;
        p.us = us;
        p.t = elapsed();
        posts.push_back(p);
    }
}
